#pragma once

// The reading half of the key group exchange file without the key cache: other people write these
// files, and the fuzz target must reach the parser without waiting for a key listing. Not installed.

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace Vemo::Testing {

// One "KeyGroup-<id>" section as the file holds it.
struct KeyGroupFileEntry
{
    QString id;
    QString name;
    QStringList fingerprints;
};

// The group sections of the file in the order QSettings lists them; sections with an empty id are
// left out with a warning.
VEMO_TESTS_EXPORT std::vector<KeyGroupFileEntry> readKeyGroupFileEntries(const QString &filename);

} // namespace Vemo::Testing
