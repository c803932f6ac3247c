# The certificate creation settings and the expiration-date rules over a fixed today.
vemo_add_test(certcreationrules SOURCES tst_certcreationrules.cpp)
