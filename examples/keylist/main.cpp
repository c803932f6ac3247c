// vemo-keylist [--homedir DIR]
//
// Takes the process-wide key cache, waits for its first listing and prints one line per key
// (protocol, fingerprint, validity, first user ID), then the number of keys.

#include <Vemo/keycache/keycache.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <cstdio>

namespace {

// Maps the key's protocol to the label of the first column; any protocol other than OpenPGP and
// CMS, an unknown one included, prints as "unknown".
const char *protocolName(GpgME::Protocol protocol)
{
    switch (protocol) {
    case GpgME::OpenPGP:
        return "OpenPGP";
    case GpgME::CMS:
        return "S/MIME";
    default:
        return "unknown";
    }
}

// Picks one word for the validity column. Key-level states win over trust and are checked in a
// fixed order, so a key that is both revoked and expired prints "revoked"; only a key with none of
// the four states falls through to the validity of its first user ID.
const char *validityName(const GpgME::Key &key)
{
    if (key.isRevoked()) {
        return "revoked";
    }
    if (key.isExpired()) {
        return "expired";
    }
    if (key.isDisabled()) {
        return "disabled";
    }
    if (key.isInvalid()) {
        return "invalid";
    }
    switch (key.userID(0).validity()) {
    case GpgME::UserID::Ultimate:
        return "ultimate";
    case GpgME::UserID::Full:
        return "full";
    case GpgME::UserID::Marginal:
        return "marginal";
    case GpgME::UserID::Never:
        return "never";
    case GpgME::UserID::Undefined:
        return "undefined";
    default:
        return "unknown";
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The application object comes first because the parser processes its arguments; process()
    // also handles --help and ends the program there.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemo-keylist"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lists the keys and certificates that GnuPG knows."));
    parser.addHelpOption();
    const QCommandLineOption homedir(
        QStringLiteral("homedir"), QStringLiteral("Use the GnuPG home DIR."), QStringLiteral("DIR"));
    parser.addOption(homedir);
    parser.process(app);

    QTextStream err(stderr);
    if (parser.isSet(homedir)) {
        const QFileInfo dir(parser.value(homedir));
        // A missing path or a path that is not a directory ends with exit code 2 before the engine
        // is touched; exit code 1 is kept for a failed listing.
        if (!dir.isDir()) {
            err << "vemo-keylist: not a directory: " << parser.value(homedir) << Qt::endl;
            return 2;
        }
        // Before the first engine call: the engine reads its home once.
        qputenv("GNUPGHOME", QFile::encodeName(dir.absoluteFilePath()));
    }

    std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    GpgME::Error listingError;
    // The lambda writes into listingError by reference; it is read only after keys() has returned,
    // so only a result delivered by then is reported, otherwise its code stays 0.
    QObject::connect(cache.get(), &Vemo::KeyCache::keyListingDone, &app,
        [&](const GpgME::KeyListResult &result) { listingError = result.error(); });

    QTextStream out(stdout);
    const std::vector<GpgME::Key> &keys = cache->keys();
    for (const GpgME::Key &key : keys) {
        out << protocolName(key.protocol()) << '\t' << key.primaryFingerprint() << '\t' << validityName(key) << '\t'
            << QString::fromUtf8(key.userID(0).id()) << '\n';
    }
    // The summary line follows the rows and picks the plural by count: "0 keys", "1 key", "2
    // keys".
    out << keys.size() << (keys.size() == 1 ? " key" : " keys") << Qt::endl;

    if (listingError.code() != 0) {
        err << "vemo-keylist: the listing failed: " << QString::fromLocal8Bit(listingError.asString()) << Qt::endl;
        return 1;
    }
    return 0;
}
