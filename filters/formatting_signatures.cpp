// Texts of verified signatures, import results, engine errors and key algorithms.

#include <Vemo/filters/formatting.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <gpgme++/importresult.h>
#include <gpgme++/verificationresult.h>

#include <QDateTime>
#include <QLocale>

#include <map>

using namespace Vemo;

namespace {

// toHtmlEscaped() leaves the apostrophe alone, which would end a single-quoted attribute.
QString escapeForAttribute(const QString &text)
{
    // For example "O'Neil" becomes "O&#39;Neil", which is safe to place inside a single-quoted
    // href.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return escaped;
}

// The first bit that matches picks the phrase, in this order, so Valid or Green outrank every
// problem bit and Red is tested last: a summary holding both KeyExpired and Red reads "Signing
// certificate is expired". No matching bit gives an empty string.
QString signatureSummaryToString(int summary)
{
    if (summary & (GpgME::Signature::Valid | GpgME::Signature::Green)) {
        return tvi18n("Good signature");
    }
    if (summary & GpgME::Signature::KeyRevoked) {
        return tvi18n("Signing certificate was revoked");
    }
    if (summary & GpgME::Signature::KeyExpired) {
        return tvi18n("Signing certificate is expired");
    }
    if (summary & GpgME::Signature::KeyMissing) {
        return tvi18n("Certificate is not available");
    }
    if (summary & GpgME::Signature::SigExpired) {
        return tvi18n("Signature expired");
    }
    if (summary & GpgME::Signature::CrlMissing) {
        return tvi18n("CRL missing");
    }
    if (summary & GpgME::Signature::CrlTooOld) {
        return tvi18n("CRL too old");
    }
    if (summary & GpgME::Signature::BadPolicy) {
        return tvi18n("Bad policy");
    }
    if (summary & GpgME::Signature::SysError) {
        return tvi18n("System error");
    }
    if (summary & GpgME::Signature::Red) {
        return tvi18n("Bad signature");
    }
    return QString();
}

// Builds a rich-text "key:" link to the fingerprint, labelled "name (key ID)"; both href and label
// are HTML-escaped here, so callers must not escape the result again. A null key gives plain text
// without a link.
QString formatSignerLink(const GpgME::Key &key, const GpgME::UserID &userID)
{
    if (key.isNull()) {
        return tvi18n("Unknown certificate");
    }
    const GpgME::UserID signer = userID.isNull() ? key.userID(0) : userID;
    // The combined form of a comment alone is empty; the link shows the user ID then.
    const QString combined = Formatting::prettyNameAndEMail(signer);
    // The user ID itself is shown when the combined text is empty.
    const QString name = combined.isEmpty() ? Formatting::prettyUserID(signer) : combined;
    // The key ID comes from the primary subkey and goes through prettyID, so it shows upper-cased
    // in blank-separated groups.
    const QString label = tvi18nc("User ID (Key ID)", "%1 (%2)", name, Formatting::prettyID(key.subkey(0).keyID()));
    return QStringLiteral("<a href=\"key:%1\">%2</a>")
        .arg(QString::fromLatin1(key.primaryFingerprint()).toHtmlEscaped(), label.toHtmlEscaped());
}

// Prefers the user ID whose address equals the sender, ignoring case, and sets *senderFound.
// Otherwise it takes the first non-null user ID, and with none it returns a null one. senderFound
// must point to a bool; it is reset on each call.
GpgME::UserID chooseUserID(const GpgME::Key &key, const QString &sender, bool *senderFound)
{
    *senderFound = false;
    if (!sender.isEmpty()) {
        for (const GpgME::UserID &uid : key.userIDs()) {
            if (Formatting::email(uid).compare(sender, Qt::CaseInsensitive) == 0) {
                *senderFound = true;
                return uid;
            }
        }
    }
    // Null user IDs are skipped, so a later valid one can still name the signer.
    for (unsigned int i = 0; i < key.numUserIDs(); ++i) {
        const GpgME::UserID uid = key.userID(i);
        if (!uid.isNull()) {
            return uid;
        }
    }
    return GpgME::UserID();
}

// Undefined and any unlisted value share the "undefined" sentence.
QString validSignatureSentence(GpgME::UserID::Validity validity)
{
    switch (validity) {
    case GpgME::UserID::Unknown:
        return tvi18n("The signature is valid but the certificate's validity is unknown.");
    case GpgME::UserID::Never:
        return tvi18n("The signature is valid but the certificate's validity is <em>not trusted</em>.");
    case GpgME::UserID::Marginal:
        return tvi18n("The signature is valid but the trust in the certificate's validity is only marginal.");
    case GpgME::UserID::Full:
        return tvi18n("The signature is valid and the certificate's validity is fully trusted.");
    case GpgME::UserID::Ultimate:
        return tvi18n("The signature is valid and the certificate's validity is ultimately trusted.");
    case GpgME::UserID::Undefined:
    default:
        return tvi18n("The signature is valid but the certificate's validity is undefined.");
    }
}

// The reason follows signatureSummaryToString's precedence. For a system error the engine's
// message is appended in parentheses, HTML-escaped because the sentence ends up in rich text.
QString invalidSignatureSentence(const GpgME::Signature &signature)
{
    QString text = tvi18n("The signature is invalid: %1", signatureSummaryToString(signature.summary()));
    if (signature.summary() & GpgME::Signature::SysError) {
        text += QStringLiteral(" (%1)").arg(Formatting::errorAsString(signature.status()).toHtmlEscaped());
    }
    return text;
}

// senderMissing: the message's sender is none of the key's user IDs, so no user ID's validity
// may be read as the sender's.
QString verdict(
    const GpgME::Signature &signature, const GpgME::Key &key, const GpgME::UserID &userID, bool senderMissing)
{
    // Decides in this order: a Valid summary, then Red, then KeyMissing, then the status code. A
    // missing key counts as not OpenPGP, so the Certificate Authority wording (s2) is used for it.
    // The sentences are lambdas, so only the ones returned get translated.
    const int summary = signature.summary();
    const bool openPGP = !key.isNull() && key.protocol() == GpgME::OpenPGP;
    const QString br = QStringLiteral("<br>");
    const auto s1 = [] {
        return tvi18nc(
            "@info", "The signature is valid but the used key is not certified by you or any trusted person.");
    };
    const auto s2 = [] {
        return tvi18nc("@info",
            "The signature is valid but the used certificate is not certified by a trustworthy Certificate Authority "
            "or the Certificate Authority is unknown.");
    };
    const auto s3 = [] {
        return tvi18nc("@info", "<strong>Warning:</strong> It is not certain that the signature belongs to the owner.");
    };
    const auto s4 = [] {
        return tvi18nc(
            "@info", "<strong>Warning:</strong> There is no indication that the signature belongs to the owner.");
    };
    const auto s5 = [] {
        return tvi18nc("@info",
            "The signature is valid but it has expired and the used key is not certified by you or any trusted "
            "person.");
    };

    if (summary & GpgME::Signature::Valid) {
        // No validity sentence is given here, because a user ID's validity would vouch for an
        // address other than the sender's.
        if (senderMissing) {
            return tvi18nc("@info", "The signature is valid, but it says nothing about the sender.");
        }
        // With no user ID chosen the first one is used; a key without any user ID gives an empty
        // verdict line.
        const GpgME::UserID uid = userID.isNull() ? key.userID(0) : userID;
        return uid.isNull() ? QString() : validSignatureSentence(uid.validity());
    }
    if (summary & GpgME::Signature::Red) {
        return invalidSignatureSentence(signature);
    }
    if (summary & GpgME::Signature::KeyMissing) {
        return tvi18n("You can search the certificate on a keyserver or import it from a file.");
    }
    // A status code of 0 without a Valid summary means an untrusted good signature. With a known
    // validity (not Unknown or Undefined) the text is "not certified" plus "not certain";
    // otherwise it is "no indication", using the CA wording for S/MIME keys and for missing keys.
    const unsigned int code = signature.status().code();
    const GpgME::Signature::Validity validity = signature.validity();
    if (code == 0) {
        if (validity != GpgME::Signature::Unknown && validity != GpgME::Signature::Undefined) {
            return s1() + br + s3();
        }
        return (openPGP ? s1() : s2()) + br + s4();
    }
    // For an expired signature, Full and Ultimate validity read as valid but expired, Unknown and
    // Marginal pair s5 with the matching warning, and every other validity gets the invalid
    // sentence.
    if (code == GPG_ERR_SIG_EXPIRED) {
        switch (validity) {
        case GpgME::Signature::Full:
        case GpgME::Signature::Ultimate:
            return tvi18nc("@info", "The signature is valid but it has expired.");
        case GpgME::Signature::Unknown:
            return s5() + br + s4();
        case GpgME::Signature::Marginal:
            return s5() + br + s3();
        default:
            return invalidSignatureSentence(signature);
        }
    }
    if (code == GPG_ERR_KEY_EXPIRED) {
        return tvi18nc("@info", "The signature is valid but the used key has expired.");
    }
    // A revoked certificate gets four lines joined by "<br>": the revocation, the forgery warning,
    // the certification note and the "no indication" warning.
    if (code == GPG_ERR_CERT_REVOKED) {
        return tvi18nc("@info", "The signature is valid but the used key has been revoked.") + br
            + tvi18nc("@info", "<strong>Warning:</strong> This could mean that the signature is forged.") + br
            + (openPGP ? tvi18nc("@info", "The used key is not certified by you or any trusted person.") : s2()) + br
            + s4();
    }
    // Any other status code gets the invalid sentence with its summary reason.
    return invalidSignatureSentence(signature);
}

} // namespace

QString Formatting::errorAsString(const GpgME::Error &error)
{
    // The engine's message comes in the local 8-bit encoding.
    const char *text = error.asString();
    // A null message becomes an empty string rather than a crash in the conversion.
    return QString::fromLocal8Bit(text ? text : "");
}

const char *Formatting::summaryToString(GpgME::Signature::Summary summary)
{
    // Red is tested first, so a summary with both Red and Green gives "RED"; a summary with
    // neither, including 0, gives "YELLOW".
    if (summary & GpgME::Signature::Red) {
        return "RED";
    }
    if (summary & GpgME::Signature::Green) {
        return "GREEN";
    }
    return "YELLOW";
}

QString Formatting::signatureToString(const GpgME::Signature &signature, const GpgME::Key &signer)
{
    // The text falls into three groups by summary (Red, then Valid, then everything else). Within
    // each, a known signer is named through nameAndEmailForSummaryLine, otherwise the fingerprint
    // is used, otherwise "an unknown certificate". Nothing is escaped, since the result is plain
    // text.
    if (signature.isNull()) {
        return QString();
    }
    const char *fpr = signature.fingerprint();
    const QString fingerprint = QString::fromLatin1(fpr);
    // The raw pointer, not the converted text, tells whether the engine gave a fingerprint at all.
    const bool unknownFingerprint = !fpr;
    if (signature.summary() & GpgME::Signature::Red) {
        const QString error = errorAsString(signature.status());
        if (!signer.isNull()) {
            return tvi18n("Bad signature by %1: %2", nameAndEmailForSummaryLine(signer), error);
        }
        if (unknownFingerprint) {
            return tvi18n("Bad signature by an unknown certificate: %1", error);
        }
        return tvi18n("Bad signature by unknown certificate %1: %2", fingerprint, error);
    }
    if (signature.summary() & GpgME::Signature::Valid) {
        if (!signer.isNull()) {
            return tvi18n("Good signature by %1.", nameAndEmailForSummaryLine(signer));
        }
        if (unknownFingerprint) {
            return tvi18n("Good signature by an unknown certificate.");
        }
        return tvi18n("Good signature by unknown certificate %1.", fingerprint);
    }
    const QString error = errorAsString(signature.status());
    if (!signer.isNull()) {
        return tvi18n("Invalid signature by %1: %2", nameAndEmailForSummaryLine(signer), error);
    }
    if (unknownFingerprint) {
        return tvi18n("Invalid signature by an unknown certificate: %1", error);
    }
    return tvi18n("Invalid signature by unknown certificate %1: %2", fingerprint, error);
}

QString Formatting::prettySignature(const GpgME::Signature &signature, const QString &sender)
{
    if (signature.isNull()) {
        return QString();
    }
    // The signer is looked up in the key cache, which per the header waits for its first listing;
    // a null result leads to the unknown-certificate branch below.
    const GpgME::Key key = KeyCache::instance()->findSigner(signature);
    bool senderFound = false;
    const GpgME::UserID userID = chooseUserID(key, sender, &senderFound);
    // The sender can only be missing from a known key; without a key there are no user IDs to
    // compare against, so no warning is shown.
    const bool senderMissing = !sender.isEmpty() && !key.isNull() && !senderFound;

    QDateTime created;
    // A creation time of 0 leaves the date invalid, which picks the sentences without a date;
    // other values are read as unsigned 32-bit seconds, as the engine's dates are elsewhere.
    if (signature.creationTime() != 0) {
        created = QDateTime::fromSecsSinceEpoch(qint64(static_cast<quint32>(signature.creationTime())));
    }
    const QString timeText = QLocale().toString(created, QLocale::ShortFormat);

    // The warning comes first: the signer's name in the header must not be taken for the sender.
    QString text;
    if (senderMissing) {
        text = tvi18nc("@info",
                   "<strong>Warning:</strong> The sender address %1 is not stored in the certificate used for signing.",
                   QStringLiteral("<strong>") + sender.toHtmlEscaped() + QStringLiteral("</strong>"))
            + QStringLiteral("<br/>");
    }
    if (!key.isNull()) {
        const QString link = formatSignerLink(key, userID);
        text += created.isValid()
            ? tvi18nc("1 is a date", "Signature created on %1 with certificate: %2", timeText, link)
            : tvi18n("Signature created with certificate: %1", link);
        // The compliance line appears only under a compliant engine configuration and for a Valid
        // or Green summary; isDeVs() picks whether it says the signature is or is not compliant.
        if (DeVSCompliance::isCompliant()
            && (signature.summary() & (GpgME::Signature::Valid | GpgME::Signature::Green))) {
            const char *context
                = "%1 is a placeholder for the name of a compliance mode. E.g. NATO RESTRICTED compliant or VS-NfD "
                  "compliant";
            text += QStringLiteral("<br/>")
                + (signature.isDeVs()
                        ? tvi18nc(context, "The signature is %1", DeVSCompliance::name(true))
                        : tvi18nc(context, "The signature <b>is not</b> %1.", DeVSCompliance::name(true)));
        }
    } else {
        // The unknown signer's link uses a single-quoted "certificate:" href, hence
        // escapeForAttribute rather than toHtmlEscaped, which would not cover the apostrophe.
        const char *fpr = signature.fingerprint();
        const QString link = QStringLiteral("<br/><a href='certificate:%1'>%2</a>")
                                 .arg(escapeForAttribute(QString::fromLatin1(fpr)), prettyID(fpr).toHtmlEscaped());
        text += created.isValid()
            ? tvi18nc("1 is a date", "Signature created on %1 using an unknown certificate with fingerprint %2",
                  timeText, link)
            : tvi18n("Signature created using an unknown certificate with fingerprint %1", link);
    }

    // The verdict always comes last, after a "<br/>", whichever header was built.
    text += QStringLiteral("<br/>") + verdict(signature, key, userID, senderMissing);
    return text;
}

QString Formatting::importMetaData(const GpgME::Import &import)
{
    if (import.isNull()) {
        return QString();
    }
    const GpgME::Error error = import.error();
    // Cancellation is tested before the general error test, so a canceled import gets its own
    // sentence.
    if (error.isCanceled()) {
        return tvi18n("The import of this certificate was canceled.");
    }
    if (Compat::isError(error)) {
        return tvi18n("An error occurred importing this certificate: %1", errorAsString(error));
    }
    const unsigned int status = import.status();
    // A new key is reported alone, with or without its secret key, and no further status bits are
    // listed.
    if (status & GpgME::Import::NewKey) {
        return (status & GpgME::Import::ContainedSecretKey)
            ? tvi18n("This certificate was new to your keystore. The secret key is available.")
            : tvi18n("This certificate is new to your keystore.");
    }
    // Each added part gets its own line, e.g. NewUserIDs together with NewSubkeys gives two lines
    // joined by "\n"; when no bit is set the text says the certificate is unchanged.
    QStringList lines;
    if (status & GpgME::Import::NewUserIDs) {
        lines.push_back(tvi18n("New user-ids were added to this certificate by the import."));
    }
    if (status & GpgME::Import::NewSignatures) {
        lines.push_back(tvi18n("New signatures were added to this certificate by the import."));
    }
    if (status & GpgME::Import::NewSubkeys) {
        lines.push_back(tvi18n("New subkeys were added to this certificate by the import."));
    }
    if (lines.isEmpty()) {
        return tvi18n("The import contained no new data for this certificate. It is unchanged.");
    }
    return lines.join(QLatin1Char('\n'));
}

QString Formatting::importMetaData(const GpgME::Import &import, const QStringList &sources)
{
    const QString text = importMetaData(import);
    // An empty result (a null import) stays empty without the sources heading; otherwise the
    // heading follows and then one source per line.
    if (text.isEmpty()) {
        return text;
    }
    return text + QLatin1Char('\n') + tvi18n("This certificate was imported from the following sources:")
        + QLatin1Char('\n') + sources.join(QLatin1Char('\n'));
}

QString Formatting::prettyAlgorithmName(const std::string &algorithm)
{
    // Built once, so the names are in the language active at the first call; never destroyed, as
    // texts may be asked for after main() returned.
    static const auto &names = *new std::map<std::string, QString> {
        {"brainpoolP256r1", tvi18nc("@info", "ECC (Brainpool P-256)")},
        {"brainpoolP384r1", tvi18nc("@info", "ECC (Brainpool P-384)")},
        {"brainpoolP512r1", tvi18nc("@info", "ECC (Brainpool P-512)")},
        {"curve25519", tvi18nc("@info", "ECC (Curve25519)")},
        {"curve448", tvi18nc("@info", "ECC (Curve448)")},
        {"ed25519", tvi18nc("@info", "ECC (Ed25519)")},
        {"ed448", tvi18nc("@info", "ECC (Ed448)")},
        {"cv25519", tvi18nc("@info", "ECC (Cv25519)")},
        {"cv448", tvi18nc("@info", "ECC (Cv448)")},
        {"nistp256", tvi18nc("@info", "ECC (NIST P-256)")},
        {"nistp384", tvi18nc("@info", "ECC (NIST P-384)")},
        {"nistp521", tvi18nc("@info", "ECC (NIST P-521)")},
        {"rsa1024", tvi18nc("@info", "RSA 1024")},
        {"rsa2048", tvi18nc("@info", "RSA 2048")},
        {"rsa3072", tvi18nc("@info", "RSA 3072")},
        {"rsa4096", tvi18nc("@info", "RSA 4096")},
        {"dsa1024", tvi18nc("@info", "DSA 1024")},
        {"dsa2048", tvi18nc("@info", "DSA 2048")},
        {"elg1024", tvi18nc("@info", "Elgamal 1024")},
        {"elg2048", tvi18nc("@info", "Elgamal 2048")},
        {"elg3072", tvi18nc("@info", "Elgamal 3072")},
        {"elg4096", tvi18nc("@info", "Elgamal 4096")},
        {"ky768_cv25519", tvi18nc("@info", "Kyber 768 (Curve25519)")},
        {"ky768_bp256", tvi18nc("@info", "Kyber 768 (Brainpool P-256)")},
        {"ky1024_bp384", tvi18nc("@info", "Kyber 1024 (Brainpool P-384)")},
        {"ky1024_cv448", tvi18nc("@info", "Kyber 1024 (Curve448)")},
    };
    // The lookup is exact and case-sensitive: "Ed25519" is not found and is returned as it is.
    const auto it = names.find(algorithm);
    if (it != names.end()) {
        return it->second;
    }
    // Unknown names are converted from UTF-8 with their explicit length.
    return QString::fromUtf8(algorithm.data(), qsizetype(algorithm.size()));
}
