#include <Vemo/widgets/vemo_ui_debug_p.h>

const QLoggingCategory &vemoUiLogCategory()
{
    // Built on first use (thread-safe static); debug lines stay off until the rules enable them.
    static const QLoggingCategory category("org.travo.nimbe.vemo_ui", QtInfoMsg);
    return category;
}
