# The message boxes with the audit-log button and the audit-log viewer.
vemo_add_test(messagebox SOURCES tst_messagebox.cpp)
vemo_add_test(auditlog_engine SOURCES tst_auditlog_engine.cpp GNUPG)
