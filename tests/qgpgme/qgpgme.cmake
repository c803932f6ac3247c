# The QGpgME layer: offline tables first, then jobs and configuration against the engine.
vemo_add_test(dn SOURCES tst_qgpgme_dn.cpp)
vemo_add_test(ldapserver SOURCES tst_qgpgme_ldapserver.cpp)
vemo_add_test(dataprovider SOURCES tst_qgpgme_dataprovider.cpp)
vemo_add_test(fakecryptoconfig SOURCES tst_qgpgme_fakecryptoconfig.cpp)
vemo_add_test(jobs SOURCES tst_qgpgme_jobs.cpp GNUPG)
vemo_add_test(cryptoconfig SOURCES tst_qgpgme_cryptoconfig.cpp GNUPG)
vemo_add_test(shutdown SOURCES tst_qgpgme_shutdown.cpp GNUPG)
