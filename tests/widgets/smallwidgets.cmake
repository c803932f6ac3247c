# The small widgets: palette followers, the collapsible section, the documentation action.
vemo_add_test(palette SOURCES tst_palette.cpp)
vemo_add_test(animatedexpander SOURCES tst_animatedexpander.cpp)
vemo_add_test(docaction SOURCES tst_docaction.cpp)
