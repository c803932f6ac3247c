// The "create-command" and "verify-command" lines of checksum definitions come from configuration
// files: reading one either fails with an error or gives an executable that exists and arguments
// that carry no placeholder, with "%f" only where the names go on the command line.

#include <Vemo/engine/checksumdefinition_p.h>
#include <Vemo/engine/exception.h>

#include <QFileInfo>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hasPlaceholder(const QStringList &words)
{
    for (const QString &word : words) {
        if (word.contains(QLatin1String("__files_go_here__")) || word.contains(QLatin1String("__path_goes_here__")))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Vemo::ChecksumDefinition::setInstallPath(QStringLiteral("/opt/install path"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString command = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // "~user" asks the system's user database; the splitter's own target covers it. The reader's
    // own stand-ins for "%f" and "%I", written literally, are taken as those (a known limit).
    if (command.contains(QLatin1Char('~')) || command.contains(QLatin1String("__files_go_here__"))
        || command.contains(QLatin1String("__path_goes_here__")))
        return 0;
    Vemo::ParsedChecksumCommand parsed;
    try {
        parsed = Vemo::parseChecksumCommand(command, QStringLiteral("fuzz"), QStringLiteral("create-command"));
    } catch (const Vemo::Exception &e) {
        check(QString::fromLocal8Bit(e.what()).contains(QLatin1String("fuzz")));
        return 0;
    }
    check(!parsed.executable.isEmpty() && QFileInfo::exists(parsed.executable));
    check(!hasPlaceholder(parsed.prefix) && !hasPlaceholder(parsed.postfix));
    const bool onCommandLine = parsed.method == Vemo::ChecksumDefinition::OnCommandLine;
    check(onCommandLine == !(command.startsWith(QLatin1Char('|')) || command.startsWith(QLatin1String("0|"))));
    check(onCommandLine || (parsed.postfix.isEmpty() && !command.contains(QLatin1String("%f"))));
    check(!parsed.prefix.contains(QLatin1String("%f")));
    return 0;
}
