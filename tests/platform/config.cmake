# The configuration layer (files, cascade, skeletons) and the small platform helpers.
vemo_add_test(tvconfig SOURCES tst_tvconfig.cpp)
vemo_add_test(tvconfigskeleton SOURCES tst_tvconfigskeleton.cpp)
vemo_add_test(tvshell SOURCES tst_tvshell.cpp)
vemo_add_test(tvemailaddress SOURCES tst_tvemailaddress.cpp)
vemo_add_test(tvcolorscheme SOURCES tst_tvcolorscheme.cpp)
