vemo_add_test(messageformat SOURCES tst_messageformat.cpp)
# Its own process: the trust level keeps the key cache in a static.
vemo_add_test(trustlevel SOURCES tst_trustlevel.cpp)
