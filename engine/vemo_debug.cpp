#include <Vemo/engine/vemo_debug_p.h>

const QLoggingCategory &vemoLogCategory()
{
    // Built on first use (thread-safe static); debug lines stay off until the rules enable them.
    static const QLoggingCategory category("org.travo.nimbe.libvemo", QtInfoMsg);
    return category;
}
