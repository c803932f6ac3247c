#pragma once

// Readers of the lines the cache takes from the engine's own files: the "group" option of gpg.conf
// and the "Token:" lines of the private key files. Other people write these files, so the fuzz
// targets reach the readers here. Not installed.

#include <Vemo/keycache/smartcardkeyinfo.h>
#include <Vemo/vemo_export.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace Vemo {

// The members of each group named by the values of gpg's "group" option ("name = FPR1 FPR2"),
// merged by name. Values without a usable name are left out with a debug line.
VEMO_TESTS_EXPORT QMap<QString, std::vector<std::string>> readGpgConfGroups(const QStringList &values);

// Reads one line of a private key file; false for a line that names no card.
VEMO_TESTS_EXPORT bool readTokenLine(const QByteArray &line, SmartCardKeyInfo &info);

} // namespace Vemo
