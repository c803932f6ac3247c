# The configuration layer (files, cascade, skeletons) and the small platform helpers.
vemo_add_test(tst_tvconfig SOURCES tst_tvconfig.cpp)
vemo_add_test(tst_tvconfigskeleton SOURCES tst_tvconfigskeleton.cpp)
vemo_add_test(tst_tvshell SOURCES tst_tvshell.cpp)
vemo_add_test(tst_tvemailaddress SOURCES tst_tvemailaddress.cpp)
vemo_add_test(tst_tvcolorscheme SOURCES tst_tvcolorscheme.cpp)
