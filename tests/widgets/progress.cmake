# The progress bar offline; the progress dialog against stand-in jobs and a real key listing.
vemo_add_test(progressbar SOURCES tst_progressbar.cpp)
vemo_add_test(progressdialog SOURCES tst_progressdialog.cpp GNUPG)
