# Form text inputs and the name-and-e-mail widget, driven by key presses.
vemo_add_test(formtextinput SOURCES tst_formtextinput.cpp)
