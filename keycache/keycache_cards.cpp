// The smart cards that hold secret subkeys, read from the "Token" lines of the engine's private
// key files whenever keys are inserted.

#include <Vemo/keycache/enginelines_p.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

#include <Vemo/engine/secretkeyfile.h>

#include <QList>

using namespace Vemo;

// Fields: "Token:" serial keyref (unused) label; split at every blank, empty fields kept.
bool Vemo::readTokenLine(const QByteArray &line, SmartCardKeyInfo &info)
{
    if (!line.startsWith("Token")) {
        return false;
    }
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3) {
        return false;
    }
    info.serialNumber = QString::fromUtf8(fields[1]);
    info.keyRef = QString::fromUtf8(fields[2]).trimmed();
    info.label.clear();
    if (fields.size() >= 5) {
        QString label = QString::fromUtf8(fields[4]).trimmed();
        label.replace(QLatin1Char('+'), QLatin1Char(' '));
        // The engine percent-escapes the label's UTF-8 bytes, so they decode as UTF-8 again.
        info.label = QString::fromUtf8(QByteArray::fromPercentEncoding(label.toUtf8()));
    }
    return true;
}

void KeyCache::Private::rebuildCardInfo(const std::vector<GpgME::Key> &keys)
{
    cardInfo.clear();
    for (const GpgME::Key &key : keys) {
        for (const GpgME::Subkey &subkey : key.subkeys()) {
            if (!subkey.isSecret()) {
                continue;
            }
            const QByteArray grip(subkey.keyGrip());
            // Several keygrips joined by commas name no single key file.
            if (grip.contains(',')) {
                continue;
            }
            std::vector<SmartCardKeyInfo> &records = cardInfo[grip];
            if (!records.empty()) {
                continue;
            }
            const std::vector<QByteArray> lines = readSecretKeyFile(QString::fromLatin1(grip));
            for (const QByteArray &line : lines) {
                SmartCardKeyInfo info;
                if (readTokenLine(line, info)) {
                    records.push_back(info);
                }
            }
        }
    }
}

std::vector<SmartCardKeyInfo> KeyCache::cardsForSubkey(const GpgME::Subkey &subkey) const
{
    const auto it = d->cardInfo.constFind(QByteArray(subkey.keyGrip()));
    return it != d->cardInfo.cend() ? it.value() : std::vector<SmartCardKeyInfo>();
}
