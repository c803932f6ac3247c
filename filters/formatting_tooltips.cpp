// Rich-text tool tips and one-line summaries of keys, user IDs and key groups.

#include <Vemo/filters/formatting.h>

#include <Vemo/filters/formatting_p.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/engine/systeminfo.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/enginetext_p.h>

#include <QDateTime>
#include <QLocale>
#include <QStringBuilder>
#include <QStringList>

#include <algorithm>

using namespace Vemo;

namespace {

// The label is ours; blanks become no-break spaces so that labels never wrap. The value is
// escaped: it usually comes from key material.
QString formatTableRow(const QString &label, const QString &value)
{
    // Blanks in the label are swapped for U+00A0, so "Valid from" stays on one line in the header
    // cell, while the value goes through toHtmlEscaped.
    QString nonBreaking = label;
    nonBreaking.replace(QLatin1Char(' '), QChar(0x00A0));
    return QStringLiteral("<tr><th>") + nonBreaking + QStringLiteral(":</th><td>") + value.toHtmlEscaped()
        + QStringLiteral("</td></tr>");
}

QString formatTableRow(const QString &label, const char *value)
{
    // Engine strings are C strings; they pass through QGpgME::fromEngineText before the QString
    // overload escapes them.
    return formatTableRow(label, QGpgME::fromEngineText(value));
}

QString highlightedText(const QString &text)
{
    // In a high-contrast colour scheme, emphasis is bold text instead of red.
    if (SystemInfo::isHighContrastColorSchemeInUse()) {
        return QStringLiteral("<strong>") + text.toHtmlEscaped() + QStringLiteral("</strong>");
    }
    return QStringLiteral("<font color=\"red\">") + text.toHtmlEscaped() + QStringLiteral("</font>");
}

QString timeToString(time_t time)
{
    // The time is narrowed to an unsigned 32-bit count of seconds before conversion, so only that
    // range of dates can result.
    const auto seconds = static_cast<quint32>(time);
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(seconds)), QLocale::ShortFormat);
}

bool isValidated(const GpgME::Key &key)
{
    // A key counts as validated only if the Validate bit is set in its key-list mode; the
    // validity-based checks below rely on this bit.
    return key.keyListMode() & GpgME::Validate;
}

QString withCompliance(const QString &sentence, const QString &compliance)
{
    // The compliance text, when present, goes on its own line below the sentence.
    return compliance.isEmpty() ? sentence : sentence + QStringLiteral("<br>") + compliance;
}

// Rich text; userID may be null (the whole key).
QString validitySentence(const GpgME::Key &key, const GpgME::UserID &userID)
{
    // The order of checks sets precedence. For a key that is not OpenPGP, a missing validation
    // wins over every other state. A disabled key beats a revoked one, and revoked beats expired.
    if (key.protocol() != GpgME::OpenPGP && !isValidated(key)) {
        return tvi18n("The validity cannot be checked at the moment.");
    }
    if (key.isDisabled()) {
        return tvi18n("Disabled");
    }
    // A revoked key is reported even when the given user ID itself is not revoked.
    if ((!userID.isNull() && userID.isRevoked()) || key.isRevoked()) {
        return highlightedText(tvi18n("Revoked"));
    }
    if (key.isExpired()) {
        return highlightedText(tvi18n("Expired"));
    }
    // OpenPGP keys reach this check only after the disabled, revoked and expired states, which are
    // shown even without validation.
    if (!isValidated(key)) {
        return tvi18n("The validity cannot be checked at the moment.");
    }
    if (!userID.isNull()) {
        // Only Full or Ultimate validity counts as certified. Marginal and below give the "not
        // certified" sentence.
        if (userID.validity() >= GpgME::UserID::Full) {
            return withCompliance(tvi18n("User ID is certified."), Formatting::complianceStringForUserID(userID));
        }
        return tvi18n("User ID is not certified.");
    }
    const auto userIDs = key.userIDs();
    const auto certified = std::count_if(userIDs.cbegin(), userIDs.cend(),
        [](const GpgME::UserID &uid) { return uid.validity() >= GpgME::UserID::Full; });
    // A key with no user IDs has 0 of 0 certified, so it gets "All User IDs are certified."
    if (certified == static_cast<decltype(certified)>(userIDs.size())) {
        return withCompliance(tvi18n("All User IDs are certified."), Formatting::complianceStringForKey(key));
    }
    // The count is the uncertified IDs. With 3 user IDs and 1 certified, this gives "2 User IDs
    // are not certified."
    return tvi18np("One User ID is not certified.", "%1 User IDs are not certified.",
        static_cast<qlonglong>(userIDs.size()) - certified);
}

QString usageText(const GpgME::Key &key)
{
    QStringList usages;
    // The usages are read from the key as a whole through the key helpers, not from one subkey.
    // Qualified signing is marked as such.
    if (keyHasSign(key)) {
        usages << (key.isQualified() ? tvi18n("Signing (Qualified)") : tvi18n("Signing"));
    }
    if (keyHasEncrypt(key)) {
        usages << tvi18n("Encryption");
    }
    if (keyHasCertify(key)) {
        usages << tvi18n("Certifying User IDs");
    }
    if (keyHasAuthenticate(key)) {
        usages << tvi18n("SSH Authentication");
    }
    return usages.join(QStringLiteral(", "));
}

QString toolTipForKeyAndUserID(const GpgME::Key &key, const GpgME::UserID &userID, int flags)
{
    using namespace Formatting;

    const GpgME::Protocol protocol = key.protocol();
    // Empty flags, or a protocol other than OpenPGP or CMS, give an empty tool tip.
    if (flags == 0 || (protocol != GpgME::OpenPGP && protocol != GpgME::CMS)) {
        return {};
    }
    // The first subkey supplies the dates, the type and the storage location below.
    const GpgME::Subkey subkey = key.subkey(0);

    QString result;
    if (flags & Validity) {
        result = validitySentence(key, userID);
    }
    // Asking for Validity alone returns the bare sentence with no table. With other flags, the
    // table is appended directly after the sentence.
    if (flags == Validity) {
        return result;
    }

    // The rows; a table without any would show as an empty tool tip.
    QString rows;
    // Serial number and issuer rows exist only for CMS certificates.
    if (protocol == GpgME::CMS) {
        if (flags & SerialNumber) {
            rows += formatTableRow(tvi18n("Serial number"), key.issuerSerial());
        }
        if (flags & Issuer) {
            rows += formatTableRow(tvi18n("Issuer"), key.issuerName());
        }
    }
    if (flags & UserIDs) {
        const QString label = protocol == GpgME::CMS ? tvi18n("Subject") : tvi18n("User ID");
        // With a specific user ID, only that one is shown. Otherwise the first user ID is always
        // shown, and later ones follow as "a.k.a." rows only if they are neither revoked nor
        // invalid.
        if (!userID.isNull()) {
            rows += formatTableRow(label, prettyUserID(userID));
        } else {
            const auto userIDs = key.userIDs();
            if (!userIDs.empty()) {
                rows += formatTableRow(label, prettyUserID(userIDs.front()));
                for (auto it = std::next(userIDs.cbegin()); it != userIDs.cend(); ++it) {
                    if (!it->isRevoked() && !it->isInvalid()) {
                        rows += formatTableRow(tvi18n("a.k.a."), prettyUserID(*it));
                    }
                }
            }
        }
    }
    if (flags & ValidityDates) {
        rows += formatTableRow(tvi18n("Valid from"), timeToString(subkey.creationTime()));
        // Keys that never expire get no "Valid until" row.
        if (!subkey.neverExpires()) {
            rows += formatTableRow(tvi18n("Valid until"), timeToString(subkey.expirationTime()));
        }
    }
    if (flags & KeyType) {
        const QString algorithm = QString::fromLatin1(subkey.publicKeyAlgorithmAsString());
        // The type reads like "3072-bit RSA", from the subkey length and algorithm name, with a
        // note when the secret key is present.
        const QString text = key.hasSecret() ? tvi18n("%1-bit %2 (secret key available)", subkey.length(), algorithm)
                                             : tvi18n("%1-bit %2", subkey.length(), algorithm);
        rows += formatTableRow(tvi18n("Type"), text);
    }
    if (flags & Usage) {
        rows += formatTableRow(tvi18n("Usage"), usageText(key));
    }
    if (flags & KeyID) {
        rows += formatTableRow(tvi18n("Key ID"), QString::fromLatin1(key.keyID()));
    }
    if (flags & Fingerprint) {
        rows += formatTableRow(tvi18n("Fingerprint"), prettyID(key.primaryFingerprint()));
    }
    if (flags & CertificationTrust) {
        // OpenPGP shows owner trust. For CMS, a row appears only for root certificates, and a root
        // counts as a trusted issuer only when its user ID has Ultimate validity.
        if (protocol == GpgME::OpenPGP) {
            rows += formatTableRow(tvi18n("Certification trust"), ownerTrustShort(key.ownerTrust()));
        } else if (key.isRoot()) {
            // Without a given user ID, the key's first user ID decides.
            const GpgME::UserID uid = userID.isNull() ? key.userID(0) : userID;
            rows += formatTableRow(
                tvi18n("Trusted issuer?"), uid.validity() == GpgME::UserID::Ultimate ? tvi18n("Yes") : tvi18n("No"));
        }
    }
    if (flags & StorageLocation) {
        // A non-null card serial means the subkey lives on a smart card.
        const char *serial = subkey.cardSerialNumber();
        rows += formatTableRow(tvi18n("Stored"),
            serial ? tvi18nc("stored...", "on SmartCard with serial no. %1", QString::fromUtf8(serial))
                   : tvi18nc("stored...", "on this computer"));
    }
    // Each added row is already a complete table row, so the table is wrapped around them only
    // when at least one exists.
    if (!rows.isEmpty()) {
        result += QStringLiteral("<table border=\"0\">") + rows + QStringLiteral("</table>");
    }
    return result;
}

// Plain text.
QString validityStatement(const KeyGroup::Keys &keys)
{
    // The "cannot be checked" answer needs both conditions: some key is not OpenPGP and some key
    // is not validated. A mixed group whose keys are all validated goes on to the other checks.
    const bool allOpenPGP = std::all_of(
        keys.cbegin(), keys.cend(), [](const GpgME::Key &key) { return key.protocol() == GpgME::OpenPGP; });
    const bool allValidated = std::all_of(keys.cbegin(), keys.cend(), isValidated);
    if (!allOpenPGP && !allValidated) {
        return tvi18n("The validity of the keys cannot be checked at the moment.");
    }
    // A single bad key decides the result before certification is considered.
    if (std::any_of(keys.cbegin(), keys.cend(), [](const GpgME::Key &key) { return key.isBad(); })) {
        return tvi18n("Some keys are revoked, expired, disabled, or invalid.");
    }
    if (std::all_of(
            keys.cbegin(), keys.cend(), [](const GpgME::Key &key) { return allUserIDsHaveFullValidity(key); })) {
        return tvi18n("All keys are certified.");
    }
    return tvi18n("Some keys are not certified.");
}

} // namespace

QString Formatting::toolTip(const GpgME::Key &key, int flags)
{
    // A null user ID makes the tool tip describe the whole key, listing all of its user IDs.
    return toolTipForKeyAndUserID(key, GpgME::UserID(), flags);
}

QString Formatting::toolTip(const GpgME::UserID &userID, int flags)
{
    // The key is taken from the user ID's parent, so the rows describe the key but show only this
    // user ID.
    return toolTipForKeyAndUserID(userID.parent(), userID, flags);
}

QString Formatting::toolTip(const KeyGroup &group, int flags)
{
    if (group.isNull()) {
        return {};
    }
    const KeyGroup::Keys &keys = group.keys();
    if (keys.empty()) {
        return tvi18nc("@info:tooltip", "This group does not contain any keys.");
    }
    // The encryption check comes before everything else, and its warning replaces the whole tool
    // tip regardless of flags.
    if (std::any_of(keys.cbegin(), keys.cend(), [](const GpgME::Key &key) { return !Compat::hasEncrypt(key); })) {
        return tvi18nc("@info:tooltip",
            "Some of the certificates in this group cannot be used for encryption. Using this group can lead to "
            "unexpected results.");
    }
    // The validity statement is plain text, so it is escaped when it is put into a paragraph
    // below.
    const QString validity = (flags & Validity) ? validityStatement(keys) : QString();
    if (flags == Validity) {
        return validity;
    }

    // A large group would give a huge tool tip: at most 20 lines of keys.
    constexpr size_t maxLines = 20;
    // Up to 20 keys are all listed. With more, 19 are listed and one line counts the rest: 25 keys
    // give 19 names and "and 6 more keys".
    const size_t shown = keys.size() <= maxLines ? keys.size() : maxLines - 1;

    QStringList lines;
    if (!validity.isEmpty()) {
        lines << QStringLiteral("<p>") + validity.toHtmlEscaped() + QStringLiteral("</p>");
    }
    lines << QStringLiteral("<p>") + tvi18n("Keys:");
    auto it = keys.cbegin();
    // The iterator advances together with the index, so the first shown keys of the group are
    // listed in their stored order.
    for (size_t i = 0; i < shown; ++i, ++it) {
        lines << QStringLiteral("<br>") + summaryLine(*it).toHtmlEscaped();
    }
    if (shown < keys.size()) {
        lines << QStringLiteral("<br>")
                + tvi18ncp("this follows a list of keys", "and 1 more key", "and %1 more keys",
                    static_cast<qulonglong>(keys.size() - shown));
    }
    lines << QStringLiteral("</p>");
    // The lines are joined with newlines. The markup breaks come from the <br> and <p> tags inside
    // them.
    return lines.join(QLatin1Char('\n'));
}

QString Formatting::validity(const KeyGroup &group)
{
    if (group.isNull()) {
        return {};
    }
    if (group.keys().empty()) {
        // An empty group is caught here because validityStatement would find an empty list fully
        // certified.
        return tvi18n("This group does not contain any keys.");
    }
    return validityStatement(group.keys());
}

QString Formatting::summaryLine(const GpgME::Key &key)
{
    // This builds "name <email> (compliance, protocol, created: date)" by composing the two
    // overloads below.
    return summaryLine(nameAndEmailForSummaryLine(key),
        summaryLineDetails(complianceStringShort(key), displayName(key.protocol()), creationDateString(key)));
}

QString Formatting::summaryLineDetails(const QString &compliance, const QString &protocol, const QString &created)
{
    return tvi18nc("(validity, protocol, creation date)", "(%1, %2, created: %3)", compliance, protocol, created);
}

QString Formatting::summaryLine(const QString &nameAndEmail, const QString &details)
{
    // A single space separates the name part from the details in parentheses.
    return nameAndEmail % u' ' % details;
}

QString Formatting::summaryLine(const GpgME::UserID &userID)
{
    const GpgME::Key key = userID.parent();
    // This gives the same layout as the key summary, but with the user ID's own name and
    // compliance, while protocol and creation date come from its parent key.
    return tvi18nc("name <email> (validity, protocol, creation date)", "%1 (%2, %3, created: %4)",
        nameAndEmailForSummaryLine(userID), complianceStringShort(userID), displayName(key.protocol()),
        creationDateString(key));
}

QString Formatting::summaryLine(const KeyGroup &group)
{
    // The count picks the singular or plural form as %1. In both forms, %2 is the group name and
    // %3 is its compliance.
    const auto count = static_cast<qulonglong>(group.keys().size());
    switch (group.source()) {
    case KeyGroup::ApplicationConfig:
    case KeyGroup::GnuPGConfig:
        return tvi18ncp("name of group of keys (n key(s), validity)", "%2 (1 key, %3)", "%2 (%1 keys, %3)", count,
            group.name(), complianceStringShort(group));
    case KeyGroup::TagSource:
        return tvi18ncp("name of group of keys (n key(s), validity, tag)", "%2 (1 key, %3, tag)",
            "%2 (%1 keys, %3, tag)", count, group.name(), complianceStringShort(group));
    // Any other source is labelled as unknown origin.
    default:
        return tvi18ncp("name of group of keys (n key(s), validity, group ...)", "%2 (1 key, %3, unknown origin)",
            "%2 (%1 keys, %3, unknown origin)", count, group.name(), complianceStringShort(group));
    }
}
