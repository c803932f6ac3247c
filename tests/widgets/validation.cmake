# The validators of name and e-mail fields, with organisation patterns, and their combination.
vemo_add_test(validation SOURCES tst_validation.cpp)
