# The engine configuration pages: over the in-memory configuration, and end to end over gpgconf
# in a copy of the fixture home.
vemo_add_test(module SOURCES tst_cryptoconfigmodule.cpp)
vemo_add_test(module_engine SOURCES tst_cryptoconfigmodule_engine.cpp GNUPG)
