# The OpenPGP certificate creation dialog: configured fields and algorithms, passphrase and expiry
# options, the acceptance check, and its key parameters generating a key with the real engine.
vemo_add_test(certcreationdialog SOURCES tst_certcreationdialog.cpp GNUPG)
