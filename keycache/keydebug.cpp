#include <Vemo/keycache/keydebug.h>

#include <Vemo/filters/formatting.h>

namespace {
// Every stream of a key in the process goes through the library's form once it is loaded.
[[maybe_unused]] const bool s_installed = (QGpgME::setKeyDebugFormatter(&Vemo::writeKeyDebug), true);
} // namespace

QDebug Vemo::writeKeyDebug(QDebug debug, const GpgME::Key &key)
{
    // The item is assembled from several pieces that must not be spread apart by blanks; the
    // caller's setting comes back for what follows.
    const bool spaces = debug.autoInsertSpaces();
    debug.setAutoInsertSpaces(false);
    debug << "GpgME::Key(";
    if (key.isNull()) {
        debug << "null";
    } else {
        debug << Vemo::Formatting::summaryLine(key);
        const char *fingerprint = key.primaryFingerprint();
        if (fingerprint && *fingerprint) {
            debug << ", fpr: " << fingerprint;
        } else {
            debug << ", id: " << key.keyID();
        }
    }
    debug << ")";
    debug.setAutoInsertSpaces(spaces);
    return debug.maybeSpace();
}
