# Time limits in seconds (see cmake/VemoTestLimits.cmake): near three times what each test takes
# with the whole suite running on two busy cores. Tests not named here get the default.
set(VEMO_TEST_DEFAULT_SECONDS 30)

set(VEMO_TEST_SECONDS_fixture.gnupg_home 60)
set(VEMO_TEST_SECONDS_build.package_consumer 120)
set(VEMO_TEST_SECONDS_gallery.screenshots 180)
set(VEMO_TEST_SECONDS_gallery.demo 60)
set(VEMO_TEST_SECONDS_tst_selection_keyselectiondialog 90)
set(VEMO_TEST_SECONDS_tst_widgets_progressdialog 45)
set(VEMO_TEST_SECONDS_tst_engine_filesystemwatcher 45)
set(VEMO_TEST_SECONDS_tst_keycache_refresh 45)
set(VEMO_TEST_SECONDS_tst_selection_keyrequester 45)
set(VEMO_TEST_SECONDS_tst_engine_processes 45)
