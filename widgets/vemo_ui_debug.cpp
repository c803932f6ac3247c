#include <Vemo/widgets/vemo_ui_debug_p.h>

const QLoggingCategory &vemoUiLogCategory()
{
    // Built on first use (thread-safe static); debug lines stay off until the rules enable them.
    // Never destroyed: objects that go at the end of the process still log.
    static const QLoggingCategory *const category = new QLoggingCategory("org.travo.nimbe.vemo_ui", QtInfoMsg);
    return *category;
}
