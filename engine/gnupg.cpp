/*
 * Finds where the GnuPG engine and its files live and how new its engines are. Each answer is kept
 * in a function-local static that is never destroyed, so it can still be read while the process
 * exits. Paths come from gpgme's directory and engine information, with a search of the install
 * directory as fallback. Version texts are parsed into three numbers and compared in the order
 * major, minor, patch. engineIsVersion asks gpgme for an engine's version until one parses, then
 * keeps it in one shared map that the test seams at the end overwrite and restore.
 */
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gnupg_p.h>

#include <Vemo/engine/vemo_debug_p.h>

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gpgme++/error.h>

#include <gpg-error.h>

#include <array>
#include <limits>

namespace {

// A parsed version. A text that did not parse leaves -1 in each part.
struct EngineVersion
{
    int major = -1;
    int minor = -1;
    int patch = -1;
};

// Successful parses only; filled on the GUI thread. Never destroyed: a version check may come from
// an object that goes at the end of the process.
QMap<GpgME::Engine, EngineVersion> &engineVersionCache()
{
    static QMap<GpgME::Engine, EngineVersion> *const cache = new QMap<GpgME::Engine, EngineVersion>;
    return *cache;
}

QString fromUtf8(const char *s)
{
    return QString::fromUtf8(s);
}

// Prefers the file name gpgme reports for the engine, converted to Unicode normalization form C.
// Without one, it looks for the named executable only in the install directory, not on the search
// path.
QString locateEngineExecutable(GpgME::Engine engine, const char *name)
{
    const GpgME::EngineInfo info = GpgME::engineInfo(engine);
    if (const char *fileName = info.fileName(); fileName && *fileName) {
        return QString::fromUtf8(fileName).normalized(QString::NormalizationForm_C);
    }
    return QStandardPaths::findExecutable(QString::fromLatin1(name), {Vemo::gnupgInstallPath()});
}

bool readNumber(const QString &text, int &out)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // A number that does not fit an int would turn negative and compare below every version.
    if (!ok || value > uint(std::numeric_limits<int>::max())) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Accepts "2", "2.1" and "2.1.0" (with any suffix after the third number).
bool parseEngineVersion(const char *text, EngineVersion &version)
{
    // Cleared first, so a failed parse leaves -1 in every part rather than an older value.
    version = {};
    if (!text) {
        return false;
    }
    // Default options: "." stops at a line end, so a version text with a second line is no version.
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static const QRegularExpression &pattern = *new QRegularExpression(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\d+)\.(\d+)\.(\d+)(?:-svn\d+)?.*)")));
    QString candidate = QString::fromLatin1(text);
    QRegularExpressionMatch match;
    // Pads a short text with ".0" until the pattern matches, for at most three tries. "2" fails,
    // then "2.0" fails, then "2.0.0" matches as 2.0.0. "2.1" matches as 2.1.0 on the second try. A
    // text that still fails on the third try is refused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        match = pattern.match(candidate);
        if (match.hasMatch()) {
            break;
        }
        candidate += QLatin1String(".0");
    }
    if (!match.hasMatch()) {
        qCDebug(vemoLogCategory) << "Can't parse version " << text;
        return false;
    }
    // Filled into a copy, so version changes only when all three numbers fit an int.
    EngineVersion parsed;
    if (!readNumber(match.captured(1), parsed.major) || !readNumber(match.captured(2), parsed.minor)
        || !readNumber(match.captured(3), parsed.patch)) {
        return false;
    }
    version = parsed;
    return true;
}

// Compares part by part and stops at the first part that differs. 2.4.9 against 2.5.0 is decided
// on minor, 4 < 5, and gives false. Equal versions give true.
bool isAtLeast(const EngineVersion &actual, int major, int minor, int patch)
{
    if (actual.major != major) {
        return actual.major > major;
    }
    if (actual.minor != minor) {
        return actual.minor > minor;
    }
    return actual.patch >= patch;
}

// The home directory as a QDir, built once from the cached home path.
const QDir &gnupgHomeDir()
{
    static const QDir &dir = *new QDir(Vemo::gnupgHomeDirectory());
    return dir;
}

} // namespace

QString Vemo::gnupgHomeDirectory()
{
    // Asked of gpgme once. An empty answer is kept as well, so the directory stays empty for the
    // whole process.
    static const QString &homeDir = *new QString(fromUtf8(GpgME::dirInfo("homedir")));
    return homeDir;
}

QString Vemo::gnupgPrivateKeysDirectory()
{
    // Derived from the home directory, so both name the same place.
    static const QString &dir = *new QString(QDir(gnupgHomeDirectory()).filePath(QStringLiteral("private-keys-v1.d")));
    return dir;
}

QString Vemo::gpgConfPath()
{
    static const QString &path = *new QString(locateEngineExecutable(GpgME::GpgConfEngine, "gpgconf"));
    return path;
}

QString Vemo::gpgSmPath()
{
    static const QString &path = *new QString(locateEngineExecutable(GpgME::GpgSMEngine, "gpgsm"));
    return path;
}

QString Vemo::gpgPath()
{
    static const QString &path = *new QString(locateEngineExecutable(GpgME::GpgEngine, "gpg"));
    return path;
}

QString Vemo::gnupgInstallPath()
{
    static const QString &path = *new QString(fromUtf8(GpgME::dirInfo("bindir")));
    if (path.isEmpty()) {
        qCWarning(vemoLogCategory) << "gnupgInstallPath"
                                   << "Error: GnuPG not found.";
    }
    return path;
}

QString Vemo::brelundInstallPath()
{
    return QCoreApplication::applicationDirPath();
}

const QString &Vemo::paperKeyInstallPath()
{
    // Looks beside the application first, and falls back to the search path only when nothing is
    // found there.
    static const QString &path = *new QString([] {
        const QString name = QStringLiteral("paperkey");
        const QString local = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
        return local.isEmpty() ? QStandardPaths::findExecutable(name) : local;
    }());
    return path;
}

QStringList Vemo::gnupgFileWhitelist()
{
    return {
        QStringLiteral("pubring.gpg"),
        QStringLiteral("pubring.kbx"),
        QStringLiteral("trustlist.txt"),
        QStringLiteral("trustdb.gpg"),
        QStringLiteral("reader*.status"),
        QStringLiteral("secring.gpg"),
        QStringLiteral("*.key"),
        QStringLiteral("pubring.db"),
        QStringLiteral("gpg.conf"),
        QStringLiteral("gpg.conf-?"),
        QStringLiteral("gpg.conf-?.?"),
    };
}

QStringList Vemo::gnupgFolderWhitelist()
{
    // Built from the same cached home directory as the private-keys directory, so all three
    // entries share one root.
    const QDir &home = gnupgHomeDir();
    return {
        home.path(),
        gnupgPrivateKeysDirectory(),
        home.filePath(QStringLiteral("public-keys.d")),
    };
}

bool Vemo::versionIsAtLeast(const char *minimum, const char *actual)
{
    // A null on either side gives false, as an unparsable text does. versionIsAtLeast("2.1",
    // "2.0.9") compares 2.0.9 with 2.1.0 and gives false.
    if (!minimum || !actual) {
        return false;
    }
    EngineVersion wanted;
    EngineVersion found;
    if (!parseEngineVersion(minimum, wanted) || !parseEngineVersion(actual, found)) {
        return false;
    }
    return isAtLeast(found, wanted.major, wanted.minor, wanted.patch);
}

namespace {
// The engine's name for the debug lines of a failed version check.
QString engineName(GpgME::Engine engine)
{
    switch (engine) {
    case GpgME::GpgEngine:
        return QStringLiteral("gpg");
    case GpgME::GpgSMEngine:
        return QStringLiteral("gpgsm");
    case GpgME::GpgConfEngine:
        return QStringLiteral("gpgconf");
    case GpgME::UnknownEngine:
        return QStringLiteral("unknown");
    case GpgME::AssuanEngine:
        return QStringLiteral("assuan");
    case GpgME::G13Engine:
        return QStringLiteral("g13");
    case GpgME::SpawnEngine:
        return QStringLiteral("spawn");
    default:
        return QStringLiteral("engine %1").arg(int(engine));
    }
}
} // namespace

bool Vemo::engineIsVersion(int major, int minor, int patch, GpgME::Engine engine)
{
    auto &cache = engineVersionCache();
    auto it = cache.constFind(engine);
    if (it == cache.constEnd()) {
        // An engine gpgme does not know is refused before its version is read, and nothing is
        // cached for it.
        if (GpgME::checkEngine(engine).code() == GPG_ERR_INV_ENGINE) {
            qCDebug(vemoLogCategory) << "isVersion: invalid engine. '" << engineName(engine);
            return false;
        }
        const char *text = GpgME::engineInfo(engine).version();
        EngineVersion version;
        const bool ok = parseEngineVersion(text, version);
        qCDebug(vemoLogCategory) << "Parsed" << text << "as: " << version.major << "." << version.minor << "."
                                 << version.patch << "." << "engine:" << engineName(engine);
        if (!ok) {
            return false;
        }
        // insert hands back the new entry, so the comparison below reads the same value on the
        // first call as on later ones.
        it = cache.insert(engine, version);
    }
    return isAtLeast(*it, major, minor, patch);
}

unsigned int Vemo::makeGnuPGError(int code)
{
    // Keeps the low 16 bits: a code of 0x10005 becomes 5, and -1 becomes 0xFFFF.
    return gpg_err_make(GPG_ERR_SOURCE_UNKNOWN, static_cast<gpg_err_code_t>(code & 0xFFFF));
}

const std::vector<std::string> &Vemo::availableAlgorithms(GpgME::Protocol protocol)
{
    // Each list is filled on its first request and returned unchanged afterwards. A version preset
    // for the configuration engine after the first OpenPGP request therefore no longer changes
    // that list.
    static std::vector<std::string> &openpgp = *new std::vector<std::string>;
    static std::vector<std::string> &cms = *new std::vector<std::string>;
    static const std::vector<std::string> &none = *new std::vector<std::string>;
    switch (protocol) {
    case GpgME::OpenPGP:
        if (openpgp.empty()) {
            openpgp.reserve(13);
            openpgp = {"brainpoolP256r1", "brainpoolP384r1", "brainpoolP512r1", "curve25519", "curve448", "nistp256",
                "nistp384", "nistp521", "rsa2048", "rsa3072", "rsa4096"};
            // The two combined algorithms are offered only when gpgconf reports 2.5.2 or later. An
            // unreadable gpgconf version counts as older.
            if (engineIsVersion(2, 5, 2, GpgME::GpgConfEngine)) {
                openpgp.emplace_back("ky768_bp256");
                openpgp.emplace_back("ky1024_bp384");
            }
        }
        return openpgp;
    case GpgME::CMS:
        if (cms.empty()) {
            cms = {"rsa2048", "rsa3072", "rsa4096"};
        }
        return cms;
    default:
        // Any other protocol gets the shared empty list.
        return none;
    }
}

const std::vector<std::string> &Vemo::preferredAlgorithms()
{
    static const std::vector<std::string> &algorithms
        = *new std::vector<std::string>({"curve25519", "brainpoolP256r1", "rsa3072", "rsa2048"});
    return algorithms;
}

const std::vector<std::string> &Vemo::ignoredAlgorithms()
{
    static const std::vector<std::string> &algorithms = *new std::vector<std::string>({"secp256k1"});
    return algorithms;
}

void Vemo::Testing::setEngineVersion(GpgME::Engine engine, int major, int minor, int patch)
{
    // Overwrites whatever entry the engine had, whether read from the installation or preset.
    engineVersionCache().insert(engine, EngineVersion {major, minor, patch});
}

void Vemo::Testing::clearEngineVersion(GpgME::Engine engine)
{
    engineVersionCache().remove(engine);
}

Vemo::Testing::FakeEngineVersion::FakeEngineVersion(GpgME::Engine engine, int major, int minor, int patch)
    : m_engine(engine)
{
    // Saves the previous entry, if any, before overwriting it, so the destructor can put it back.
    // Nested fakes of one engine undo correctly when destroyed in reverse order.
    const auto &cache = engineVersionCache();
    if (auto it = cache.constFind(engine); it != cache.constEnd()) {
        m_hadVersion = true;
        m_saved[0] = it->major;
        m_saved[1] = it->minor;
        m_saved[2] = it->patch;
    }
    setEngineVersion(engine, major, minor, patch);
}

Vemo::Testing::FakeEngineVersion::~FakeEngineVersion()
{
    // An engine that had no entry before gets none again, so the next check reads the
    // installation.
    if (m_hadVersion) {
        setEngineVersion(m_engine, m_saved[0], m_saved[1], m_saved[2]);
    } else {
        clearEngineVersion(m_engine);
    }
}
