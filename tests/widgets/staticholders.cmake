# Every public class that owns or follows the key cache, a model or other process-wide state,
# kept in a static holder of each kind and destroyed after the application object, one child
# process per class and holder, each with an engine home of its own.
vemo_add_test(staticholders SOURCES tst_staticholders.cpp GNUPG)
