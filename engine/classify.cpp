/*
 * Decides what kind of cryptographic file a path is, as a FileClass bit set, from its name, its
 * MIME type and its first bytes, and derives related file names from the same extension table.
 * classify() tries mail names, the p7m setting, the MIME type, the engine's content detection and
 * finally the extension, stopping at the first rule that applies; the list form keeps only the
 * bits all files share. findSignedData, findSignatures, outputFileName and outputFileExtension
 * reuse the extension table, whose sorted key order fixes their results. isChecksumFile matches
 * names against checksum definition patterns cached in function statics and reloaded when the
 * configuration files' stamps change.
 */
#include <Vemo/engine/classify.h>

#include <Vemo/engine/checksumdefinition.h>
#include <Vemo/engine/classifyconfig.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <Vemo/qgpgme/dataprovider.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gpgme++/data.h>

#include <optional>
#include <vector>

using namespace Vemo;

namespace {

// Keyed by lowercase extension without dot; QMap keeps keys sorted, so iteration runs arl, asc,
// cer, … sig, which decides the order of findSignatures() and the first match in
// outputFileExtension().
const QMap<QString, unsigned int> classificationByExtension = {
    {QStringLiteral("arl"), FileClass::CMS | FileClass::Binary | FileClass::RevocationList},
    {QStringLiteral("asc"),
        FileClass::OpenPGP | FileClass::Ascii | FileClass::OpaqueSignature | FileClass::DetachedSignature
            | FileClass::CipherText | FileClass::Certificate | FileClass::ExportedPSM | FileClass::ContentCheckNeeded},
    {QStringLiteral("cer"), FileClass::CMS | FileClass::Binary | FileClass::Certificate},
    {QStringLiteral("crl"), FileClass::CMS | FileClass::Binary | FileClass::RevocationList},
    {QStringLiteral("crt"), FileClass::CMS | FileClass::Binary | FileClass::Certificate},
    {QStringLiteral("der"), FileClass::CMS | FileClass::Binary | FileClass::Certificate | FileClass::RevocationList},
    {QStringLiteral("eml"), FileClass::MimeFile | FileClass::Ascii},
    {QStringLiteral("gpg"),
        FileClass::OpenPGP | FileClass::Binary | FileClass::OpaqueSignature | FileClass::CipherText
            | FileClass::Certificate | FileClass::ExportedPSM | FileClass::ContentCheckNeeded},
    {QStringLiteral("mbox"), FileClass::MimeFile | FileClass::Ascii},
    {QStringLiteral("mim"), FileClass::MimeFile | FileClass::Ascii},
    {QStringLiteral("mime"), FileClass::MimeFile | FileClass::Ascii},
    {QStringLiteral("p10"), FileClass::CMS | FileClass::Ascii | FileClass::CertificateRequest},
    {QStringLiteral("p12"), FileClass::CMS | FileClass::Binary | FileClass::ExportedPSM},
    {QStringLiteral("p7c"), FileClass::CMS | FileClass::Binary | FileClass::Certificate},
    {QStringLiteral("p7m"), FileClass::CMS | FileClass::Binary | FileClass::Ascii | FileClass::CipherText},
    {QStringLiteral("p7s"),
        FileClass::CMS | FileClass::Binary | FileClass::Ascii | FileClass::DetachedSignature
            | FileClass::OpaqueSignature | FileClass::ClearsignedMessage},
    {QStringLiteral("pem"),
        FileClass::CMS | FileClass::Ascii | FileClass::DetachedSignature | FileClass::OpaqueSignature
            | FileClass::ClearsignedMessage | FileClass::CipherText | FileClass::Certificate | FileClass::ExportedPSM
            | FileClass::CertificateRequest | FileClass::RevocationList | FileClass::ContentCheckNeeded},
    {QStringLiteral("pfx"), FileClass::CMS | FileClass::Binary | FileClass::Certificate},
    {QStringLiteral("pgp"),
        FileClass::OpenPGP | FileClass::Binary | FileClass::OpaqueSignature | FileClass::CipherText
            | FileClass::Certificate | FileClass::ExportedPSM | FileClass::ContentCheckNeeded},
    {QStringLiteral("sig"), FileClass::OpenPGP | FileClass::Binary | FileClass::Ascii | FileClass::DetachedSignature},
};

// Keyed by the engine's data type as int; any type not listed, including unrecognised data, looks
// up as 0.
const QHash<int, unsigned int> classificationByDataType = {
    {GpgME::Data::PGPSigned, FileClass::OpenPGP | FileClass::OpaqueSignature},
    {GpgME::Data::PGPOther, FileClass::OpenPGP | FileClass::CipherText},
    {GpgME::Data::PGPKey, FileClass::OpenPGP | FileClass::Certificate},
    {GpgME::Data::CMSSigned,
        FileClass::CMS | FileClass::DetachedSignature | FileClass::OpaqueSignature | FileClass::ClearsignedMessage},
    {GpgME::Data::CMSEncrypted, FileClass::CMS | FileClass::CipherText},
    {GpgME::Data::CMSOther, FileClass::CMS | FileClass::CipherText},
    {GpgME::Data::X509Cert, FileClass::CMS | FileClass::Certificate},
    {GpgME::Data::PKCS12, FileClass::CMS | FileClass::Binary | FileClass::ExportedPSM},
    {GpgME::Data::PGPEncrypted, FileClass::OpenPGP | FileClass::CipherText},
    {GpgME::Data::PGPSignature, FileClass::OpenPGP | FileClass::DetachedSignature},
};

// Compared exactly, case included, after copy numbers such as "(1)" are stripped from the name.
const QSet<QString> mailFileNames = {
    QStringLiteral("msg.asc"),
    QStringLiteral("smime.p7m"),
    QStringLiteral("openpgp-encrypted-message.asc"),
    QStringLiteral("Pelmar_MIME_structure.txt"),
    QStringLiteral("Pelmar_MIME_structure.mime"),
    QStringLiteral("OpenPGP encrypted message.asc"),
};

// Ascii | MimeFile, 0x2008.
constexpr unsigned int mailFileClass = FileClass::MimeFile | FileClass::Ascii;

unsigned int classifyExtension(const QFileInfo &fi)
{
    // The suffix is the part after the last dot, lowercased: "Report.TXT.GPG" looks up "gpg"; no
    // suffix or an unknown one gives 0.
    return classificationByExtension.value(fi.suffix().toLower(), 0);
}

// Only regular files (or links to them) have a class: a folder named "x.gpg" holds no cipher text,
// and reading a named pipe or a device would wait for a writer or never end.
bool isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

unsigned int Vemo::classify(const QStringList &fileNames)
{
    if (fileNames.empty()) {
        return 0;
    }
    // Starting from the first file's class and ANDing each class keeps the shared bits: key.asc
    // (0x0302) with data.txt.asc (0x0012) gives 0x0002, OpenPGP; the first name is ANDed with
    // itself again, which changes nothing.
    unsigned int result = classify(fileNames.front());
    for (const QString &name : fileNames) {
        result &= classify(name);
    }
    return result;
}

unsigned int Vemo::classify(const QString &filename)
{
    const QFileInfo fi(filename);
    if (!isRegularFile(filename)) {
        return 0;
    }

    // Copies such as "msg(1).asc" are mail files as much as "msg.asc".
    static const QRegularExpression copyNumber(QStringLiteral("\\([0-9]+\\)"));
    // Every "(digits)" group is removed wherever it stands, so "msg(1)(2).asc" becomes "msg.asc".
    const QString cleanedName = fi.fileName().remove(copyNumber);
    if (mailFileNames.contains(cleanedName)) {
        return mailFileClass;
    }

    {
        // Built on each call, so a changed vemo-classifyrc applies to the next file; the block
        // ends its life before the file is read.
        const ClassifyConfig config;
        // completeSuffix equals suffix only for a single extension: "data.p7m" gives "p7m" for
        // both, "report.pdf.p7m" gives "pdf.p7m" against "p7m" and falls through.
        if (config.p7mWithoutExtensionAreEmail() && cleanedName.endsWith(QLatin1String(".p7m"), Qt::CaseInsensitive)
            && fi.completeSuffix() == fi.suffix()) {
            return mailFileClass;
        }
    }

    // QMimeDatabase's default matching looks at both the name and the content.
    const QMimeType mimeType = QMimeDatabase().mimeTypeForFile(filename);
    if (mimeType.isValid()
        && (mimeType.inherits(QStringLiteral("message/rfc822"))
            || mimeType.inherits(QStringLiteral("application/mbox")))) {
        return mailFileClass;
    }

    // Taken before opening, so a file that cannot be read still gets the class of its name.
    const unsigned int extensionClass = classifyExtension(fi);

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(vemoLogCategory) << "Failed to open file: " << filename << " for classification.";
        return extensionClass;
    }
    // Reads at most 4096 bytes; a shorter file is read whole and an empty one yields empty data.
    const unsigned int contentClass = classifyContent(file.read(4096));
    // A nonzero content class replaces the extension class entirely, so ContentCheckNeeded and
    // Binary or Ascii are dropped.
    if (contentClass) {
        qCDebug(vemoLogCategory) << "Classified based on content as:" << contentClass;
        return contentClass;
    }
    qCDebug(vemoLogCategory) << "No classification based on content.";
    return extensionClass;
}

unsigned int Vemo::classifyContent(const QByteArray &data)
{
    // The engine's type detection answers nothing before the library is initialised.
    QGpgME::registerMetaTypes();
    // The data stays in memory; GpgME::Data reads it through the provider, and type() inspects it.
    QGpgME::QByteArrayDataProvider provider(data);
    GpgME::Data gpgmeData(&provider);
    return classificationByDataType.value(gpgmeData.type(), 0);
}

QString Vemo::printableClassification(unsigned int classification)
{
    QStringList parts;
    // The order of this list is the order of the names in the result; ContentCheckNeeded has no
    // entry and is never printed.
    const std::pair<unsigned int, const char *> names[] = {
        {FileClass::CMS, "CMS"},
        {FileClass::OpenPGP, "OpenPGP"},
        {FileClass::Binary, "Binary"},
        {FileClass::Ascii, "Ascii"},
        {FileClass::DetachedSignature, "DetachedSignature"},
        {FileClass::OpaqueSignature, "OpaqueSignature"},
        {FileClass::ClearsignedMessage, "ClearsignedMessage"},
        {FileClass::CipherText, "CipherText"},
        {FileClass::Certificate, "Certificate"},
        {FileClass::ExportedPSM, "ExportedPSM"},
        {FileClass::CertificateRequest, "CertificateRequest"},
        {FileClass::MimeFile, "MimeFile"},
    };
    // Any bit of a mask counts, so ImportableData alone names both Certificate and ExportedPSM.
    for (const auto &[mask, name] : names) {
        if (classification & mask) {
            parts.append(QLatin1String(name));
        }
    }
    return parts.join(QLatin1String(", "));
}

QString Vemo::findSignedData(const QString &signatureFileName)
{
    // The bit may come from content or from the extension alone, so "data.txt.sig" qualifies and
    // its candidate is "data.txt".
    if (!(classify(signatureFileName) & FileClass::DetachedSignature)) {
        return {};
    }
    const QString suffix = QFileInfo(signatureFileName).suffix();
    // Without an extension there is no name left for the signed data.
    if (suffix.isEmpty()) {
        return {};
    }
    // Drops the dot and the extension as spelled, keeping the case of the rest.
    const QString candidate = signatureFileName.chopped(suffix.size() + 1);
    return isRegularFile(candidate) ? candidate : QString();
}

QStringList Vemo::findSignatures(const QString &signedDataFileName)
{
    QStringList result;
    // Keys come in ascending order and only entries with DetachedSignature count, giving asc, p7s,
    // pem and sig.
    for (auto it = classificationByExtension.cbegin(); it != classificationByExtension.cend(); ++it) {
        if (it.value() & FileClass::DetachedSignature) {
            // Only lowercase extensions are tried: "data.txt" yields "data.txt.asc", never
            // "data.txt.ASC".
            const QString candidate = signedDataFileName + u'.' + it.key();
            if (isRegularFile(candidate)) {
                result.append(candidate);
            }
        }
    }
    return result;
}

QString Vemo::outputFileName(const QString &inputFileName)
{
    const QString suffix = QFileInfo(inputFileName).suffix();
    // The suffix is looked up lowercased but removed as spelled: "a.txt.GPG" gives "a.txt", while
    // "a.txt" gives "a.txt.out".
    if (!suffix.isEmpty() && classificationByExtension.contains(suffix.toLower())) {
        return inputFileName.chopped(suffix.size() + 1);
    }
    return inputFileName + QLatin1String(".out");
}

QString Vemo::outputFileExtension(unsigned int classification, bool usePGPFileExt)
{
    // Needs both OpenPGP and Binary: 0x0082 (OpenPGP, CipherText) skips this even when
    // usePGPFileExt is set.
    if (usePGPFileExt && (classification & FileClass::OpenPGP) && (classification & FileClass::Binary)) {
        return QStringLiteral("pgp");
    }
    for (auto it = classificationByExtension.cbegin(); it != classificationByExtension.cend(); ++it) {
        // The first key whose bits include every requested bit wins: 0x0082 gives "asc"; a
        // classification of 0 is contained in every entry and gives "arl".
        if ((it.value() & classification) == classification) {
            return it.key();
        }
    }
    return {};
}

bool Vemo::isFingerprint(const QString &fpr)
{
    static const QRegularExpression hexDigits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]+")));
    // Length is checked first, then the anchored pattern requires the whole string to be
    // hexadecimal.
    return (fpr.size() == 40 || fpr.size() == 64) && hexDigits.match(fpr).hasMatch();
}

namespace {

// Every file the checksum definitions may be read from, with its time stamp and size (or its
// absence). Looking at the files costs far less than reading and parsing them again.
QStringList checksumConfigurationStamp()
{
    QStringList stamp;
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString &dir : dirs) {
        // One candidate per configuration folder, in QStandardPaths' order, the user's folder
        // first.
        const QFileInfo info(dir + QLatin1String("/libvemorarc"));
        // The path is always recorded and time and size only for an existing file, so a file that
        // appears or vanishes also changes the stamp.
        stamp.append(info.filePath());
        if (info.exists()) {
            stamp.append(QString::number(info.lastModified().toMSecsSinceEpoch()));
            stamp.append(QString::number(info.size()));
        }
    }
    return stamp;
}

} // namespace

bool Vemo::isChecksumFile(const QString &file)
{
    if (!isRegularFile(file)) {
        return false;
    }
    // Read again only when the configuration changed: definitions that appear later (or a call
    // made before the configuration was in place) are seen, and nothing is parsed twice.
    static std::vector<QRegularExpression> patterns;
    // Starts empty, which differs from any stamp, so the first call always loads the patterns.
    static std::optional<QStringList> patternsStamp;
    QStringList stamp = checksumConfigurationStamp();
    if (patternsStamp != stamp) {
        patterns.clear();
        for (const auto &definition : ChecksumDefinition::getChecksumDefinitions()) {
            const QStringList definitionPatterns = definition->patterns();
            for (const QString &pattern : definitionPatterns) {
                // Anchoring makes a pattern match the whole name: ".*\.sha256" matches "a.sha256"
                // but not "a.sha256.bak".
                patterns.emplace_back(QRegularExpression::anchoredPattern(pattern));
            }
        }
        patternsStamp = std::move(stamp);
    }
    // Only the name is matched, never the folder part of the path.
    const QString fileName = QFileInfo(file).fileName();
    return std::any_of(patterns.cbegin(), patterns.cend(),
        [&fileName](const QRegularExpression &re) { return re.match(fileName).hasMatch(); });
}
