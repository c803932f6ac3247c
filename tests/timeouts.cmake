# Time limits in seconds (see cmake/VemoTestLimits.cmake): near three times the longest time each
# test took with the whole suite running on a busy machine (two cores, and eight cores with other
# builds beside it), and never below the default. Tests not named here get the default.
set(VEMO_TEST_DEFAULT_SECONDS 30)

set(VEMO_TEST_SECONDS_gallery.screenshots 150)
set(VEMO_TEST_SECONDS_tst_fixture_gnupghome 60)
set(VEMO_TEST_SECONDS_gallery.demo 150)
set(VEMO_TEST_SECONDS_tst_selection_newkeyapprovaldialog 60)
set(VEMO_TEST_SECONDS_tst_selection_keyresolver 45)
set(VEMO_TEST_SECONDS_tst_selection_keyselectiondialog 120)
set(VEMO_TEST_SECONDS_tst_selection_keyrequester 60)
set(VEMO_TEST_SECONDS_tst_selection_keyselectioncombo 60)
set(VEMO_TEST_SECONDS_tst_config_module_engine 120)
set(VEMO_TEST_SECONDS_build.sanitizer_fork_safety 120)
set(VEMO_TEST_SECONDS_build.no_qt5_qgpgme 120)
set(VEMO_TEST_SECONDS_build.package_consumer 120)
