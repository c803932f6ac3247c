vemo_add_test(groups SOURCES tst_keycachegroups.cpp)
vemo_add_test(groups_fixture SOURCES tst_keycachegroupsfixture.cpp GNUPG)
