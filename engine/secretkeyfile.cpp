#include <Vemo/engine/secretkeyfile.h>

#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// Only a real keygrip may name the file: anything else could reach other files through
// separators, "..", or wildcard-like names.
bool isKeyGrip(const QString &s)
{
    if (s.size() != 40) {
        return false;
    }
    return std::all_of(s.cbegin(), s.cend(),
        [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); });
}

} // namespace

std::vector<QByteArray> Vemo::readSecretKeyFile(const QString &keyGrip)
{
    if (!isKeyGrip(keyGrip)) {
        // The length only: the text came from outside and is no keygrip.
        qCDebug(vemoLogCategory) << "readSecretKeyFile: refusing a keygrip that is not 40 hexadecimal digits, length"
                                 << keyGrip.size();
        return {};
    }
    const QString fileName = QStringLiteral("%1.key").arg(keyGrip);
    const QString path = QDir(gnupgPrivateKeysDirectory()).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(vemoLogCategory) << "Cannot open the private key file" << path << "for reading";
        return {};
    }
    std::vector<QByteArray> lines;
    while (!file.atEnd()) {
        lines.push_back(file.readLine());
    }
    if (lines.empty()) {
        qCDebug(vemoLogCategory) << "The private key file" << path << "is empty";
    }
    return lines;
}
