# Time limits in seconds (see cmake/VemoTestLimits.cmake): near three times the longest time each
# test took with the whole suite running on a busy machine (two cores, and eight cores with other
# builds beside it), and never below the default. Tests not named here get the default: most take
# 1-10 s alone, and three to four times that while the fuzz targets and the other sanitizer builds
# share the cores.
set(VEMO_TEST_DEFAULT_SECONDS 60)

set(VEMO_TEST_SECONDS_gallery.screenshots 180)
set(VEMO_TEST_SECONDS_gallery.demo 180)
set(VEMO_TEST_SECONDS_tst_selection_keyselectiondialog 240)
set(VEMO_TEST_SECONDS_tst_config_module_engine 180)
set(VEMO_TEST_SECONDS_tst_config_directoryservices_engine 180)
set(VEMO_TEST_SECONDS_build.sanitizer_fork_safety 180)
set(VEMO_TEST_SECONDS_build.no_qt5_qgpgme 180)
set(VEMO_TEST_SECONDS_build.package_consumer 120)
