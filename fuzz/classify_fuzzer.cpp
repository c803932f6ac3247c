// Feeds arbitrary bytes to the content classification and checks that the answer is one of the
// classes the engine's data types map to; then classifies a file of that content under a name taken
// from the input, and checks that the name-based answers agree with each other.
#include <Vemo/engine/classify.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::unique_ptr<QTemporaryDir> folder;

void checkByName(const QByteArray &input)
{
    // The first line is the file's name (without folders), the rest its content.
    const qsizetype lineEnd = input.indexOf('\n');
    QString name = QString::fromUtf8(input.left(lineEnd < 0 ? input.size() : lineEnd).left(96));
    name.remove(QLatin1Char('/'));
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return;
    const QString path = folder->filePath(name);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return; // a name the file system refuses
        f.write(lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1));
    }
    const unsigned int c = Vemo::classify(path);
    check(Vemo::classify(QStringList {path}) == c && Vemo::classify(QStringList {path, path}) == c);
    check(Vemo::printableClassification(c).isEmpty() == (c == 0));
    const QString output = Vemo::outputFileName(path);
    check(!output.isEmpty() && output != path);
    for (const bool pgp : {false, true}) {
        const QString extension = Vemo::outputFileExtension(c, pgp);
        check(!extension.contains(QLatin1Char('.')) && !extension.contains(QLatin1Char('/')));
    }
    const QString signedData = Vemo::findSignedData(path);
    check(signedData.isNull() || (path.startsWith(signedData) && signedData != path && QFileInfo::exists(signedData)));
    for (const QString &signature : Vemo::findSignatures(path))
        check(signature.startsWith(path) && signature != path && QFileInfo::exists(signature));
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = std::make_unique<QTemporaryDir>();
    check(folder->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Vemo::FileClass;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const unsigned int c = Vemo::classifyContent(bytes);
    const unsigned int known[] = {
        0,
        OpenPGP | OpaqueSignature,
        OpenPGP | CipherText,
        OpenPGP | Certificate,
        CMS | DetachedSignature | OpaqueSignature | ClearsignedMessage,
        CMS | CipherText,
        CMS | Certificate,
        CMS | Binary | ExportedPSM,
        OpenPGP | DetachedSignature,
    };
    check(std::find(std::begin(known), std::end(known), c) != std::end(known));
    check(Vemo::printableClassification(c).isEmpty() == (c == 0));
    checkByName(bytes);
    return 0;
}
