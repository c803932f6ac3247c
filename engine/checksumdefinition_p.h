#pragma once

// The reader of the "create-command" and "verify-command" lines of checksum definitions. They come
// from configuration files, so the fuzz target reaches the reader here. Not installed.

#include <Vemo/engine/checksumdefinition.h>
#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

namespace Vemo {

struct ParsedChecksumCommand
{
    QString executable;
    QStringList prefix; // the arguments before the file names
    QStringList postfix; // the arguments after them (only with "%f")
    ChecksumDefinition::ArgumentPassingMethod method = ChecksumDefinition::OnCommandLine;
};

// Reads `command`, the value of the entry `key` of the definition `id`. Throws a Vemo::Exception
// naming both when the line is unusable: a shell construct, bad quoting, no words, an executable
// that cannot be found, or "%f" together with passing the names on standard input.
VEMO_TESTS_EXPORT ParsedChecksumCommand parseChecksumCommand(
    const QString &command, const QString &id, const QString &key);

} // namespace Vemo
