# The certificate creation dialog with a gpg that does not answer its team key trial: a program of
# its own, since the engine's path is fixed at its first use in a process.
vemo_add_test(teamkeytrial SOURCES tst_teamkeytrial.cpp GNUPG)
