# The QGpgME layer: offline tables first, then jobs and configuration against the engine.
vemo_add_test(tst_qgpgme_dn SOURCES tst_qgpgme_dn.cpp)
vemo_add_test(tst_qgpgme_ldapserver SOURCES tst_qgpgme_ldapserver.cpp)
vemo_add_test(tst_qgpgme_dataprovider SOURCES tst_qgpgme_dataprovider.cpp)
vemo_add_test(tst_qgpgme_fakecryptoconfig SOURCES tst_qgpgme_fakecryptoconfig.cpp)
vemo_add_test(tst_qgpgme_jobs SOURCES tst_qgpgme_jobs.cpp GNUPG)
vemo_add_test(tst_qgpgme_cryptoconfig SOURCES tst_qgpgme_cryptoconfig.cpp GNUPG)
vemo_add_test(tst_qgpgme_shutdown SOURCES tst_qgpgme_shutdown.cpp GNUPG)
