# Every icon-only button of the library, drawn without any icon theme, and our own icon drawings.
vemo_add_test(iconbuttons SOURCES tst_iconbuttons.cpp GNUPG)
# The same without any image or icon-engine plug-in: the drawings must not need Qt's SVG plug-ins.
vemo_add_test(iconbuttons_noplugins SOURCES tst_iconbuttons.cpp GNUPG)
target_compile_definitions(tst_widgets_iconbuttons_noplugins PRIVATE VEMO_WITHOUT_PLUGINS)
