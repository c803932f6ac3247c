// Names, e-mail addresses and IDs of keys, user IDs and certification signers.

#include <Vemo/filters/formatting.h>

#include <Vemo/filters/formatting_p.h>

#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/useridaddress_p.h>
#include <Vemo/platform/tvemailaddress.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/dn.h>
#include <Vemo/qgpgme/enginetext_p.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringBuilder>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

using namespace Vemo;

namespace {

// User-ID and signer fields: a null pointer and an empty string both give a null QString.
QString fromText(const char *s)
{
    return s && *s ? QGpgME::fromEngineText(s) : QString();
}

QString fromLatin1(const char *s)
{
    return s && *s ? QString::fromLatin1(s) : QString();
}

QString orNull(const QString &s)
{
    return s.isEmpty() ? QString() : s;
}

// The name of an S/MIME subject: its common name, else the whole DN in display order.
QString cmsName(QGpgME::DN dn)
{
    const QString cn = dn[QStringLiteral("CN")].trimmed();
    if (!cn.isEmpty()) {
        return cn;
    }
    dn.setAttributeOrder(DNAttributes::order());
    return orNull(dn.prettyDN());
}

QString openPgpName(const QString &name, const QString &comment)
{
    if (name.isEmpty()) {
        return {};
    }
    if (comment.isEmpty()) {
        return name;
    }
    return name + QStringLiteral(" (") + comment + QLatin1Char(')');
}

int protocolOf(const GpgME::UserID &userID)
{
    return userID.parent().protocol();
}

std::string_view viewOf(const char *s)
{
    return s ? std::string_view(s) : std::string_view();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A piece [begin, end) of a user ID's text.
struct Span
{
    size_t begin = 0;
    size_t end = 0;
    bool overlaps(const Span &other) const { return begin < other.end && other.begin < end; }
};

// Where text holds part, enclosed in open and close when they are given, apart from the spans
// taken already. The engine drops the blanks at the end of a part, so blanks may stand between
// the part and its close. *piece tells whether text holds part anywhere at all.
std::optional<Span> placeOf(std::string_view text, std::string_view part, const std::vector<Span> &taken, bool *piece,
    char open = 0, char close = 0)
{
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        *piece = true;
        Span span {at, at + part.size()};
        if (open) {
            size_t end = span.end;
            while (end < text.size() && isBlank(text[end])) {
                ++end;
            }
            if (at == 0 || text[at - 1] != open || end >= text.size() || text[end] != close) {
                continue;
            }
            span = {at - 1, end + 1};
        }
        if (std::none_of(taken.begin(), taken.end(), [&span](const Span &t) { return t.overlaps(span); })) {
            return span;
        }
    }
    return std::nullopt;
}

// Whether what is shown of an OpenPGP user ID, the engine's name and comment and the user ID's
// address (userIDAddress(), the one look-ups find it under), accounts for the whole user ID
// string. The engine keeps the first name and "(comment)" it meets and drops whatever else the
// string holds, and the address may be one the split did not take: "Alice <b></b>
// <alice@example.org>" gives the name "Alice" and the address "b", "Trent (see <t@x.org>)
// <real@x.org>" the address "t@x.org" inside the comment, so a text built from these parts alone
// would hide the rest from the user. The parts are pieces of the string, so they account for it
// exactly when nothing but blanks is left beside them. Parts that are not pieces of the string at
// all were not split from it (an empty user ID, fields set apart from it): then the parts are all
// there is to show.
bool splitAccountsForUserID(const char *id, const char *name, std::string_view address, const char *comment)
{
    const std::string_view whole = viewOf(id);
    if (whole.empty()) {
        return true;
    }
    std::vector<Span> taken;
    if (!address.empty()) {
        // Where the address rule found it: in the first "<...>", or the whole user ID.
        const size_t open = whole.find('<');
        const size_t close = open == std::string_view::npos ? open : open + 1 + address.size();
        if (open != std::string_view::npos && close < whole.size() && whole[close] == '>'
            && whole.substr(open + 1, address.size()) == address) {
            taken.push_back({open, close + 1});
        } else if (whole == address) {
            taken.push_back({0, whole.size()});
        } else {
            // Not the address of this text: fields set apart from it.
            return true;
        }
    }
    // Each part in a place of its own: an address inside the comment, say, does not account for
    // the "<...>" after it.
    const std::pair<std::string_view, std::pair<char, char>> parts[] = {
        {viewOf(comment), {'(', ')'}},
        {viewOf(name), {0, 0}},
    };
    for (const auto &[part, brackets] : parts) {
        if (part.empty()) {
            continue;
        }
        bool piece = false;
        const std::optional<Span> span = placeOf(whole, part, taken, &piece, brackets.first, brackets.second);
        if (!span) {
            return !piece;
        }
        taken.push_back(*span);
    }
    for (size_t i = 0; i < whole.size(); ++i) {
        if (!isBlank(whole[i])
            && std::none_of(taken.begin(), taken.end(), [i](const Span &t) { return t.begin <= i && i < t.end; })) {
            return false;
        }
    }
    return true;
}

// The address shown for a user ID's raw fields: the one its text holds, else the engine's split
// where there is no text to judge by.
std::string addressOfFields(const char *id, const char *email)
{
    if (id && *id) {
        return std::string(openPgpUserIDAddress(id));
    }
    return Formatting::prettyEMail(email, id).toStdString();
}

bool splitAccountsForUserID(const GpgME::UserID &userID)
{
    return protocolOf(userID) != GpgME::OpenPGP
        || splitAccountsForUserID(userID.id(), userID.name(), userIDAddress(userID), userID.comment());
}

// The name of an OpenPGP user ID or certification signer: from the engine's split where that
// accounts for the whole user ID, else the whole user ID, so that nothing it says is hidden.
QString openPgpDisplayName(
    const char *id, const char *name, const char *email, const char *comment, bool *shownWhole = nullptr)
{
    const bool whole = !splitAccountsForUserID(id, name, addressOfFields(id, email), comment);
    if (shownWhole) {
        *shownWhole = whole;
    }
    if (whole) {
        return fromText(id);
    }
    return openPgpName(fromText(name), fromText(comment));
}

} // namespace

QString Formatting::prettyName(int protocol, const char *id, const char *name, const char *comment)
{
    switch (protocol) {
    case GpgME::CMS:
        return cmsName(QGpgME::DN(id));
    case GpgME::OpenPGP:
        return openPgpName(fromText(name), fromText(comment));
    default:
        return {};
    }
}

QString Formatting::prettyName(const GpgME::UserID &userID)
{
    bool shownWhole = false;
    return prettyName(userID, shownWhole);
}

QString Formatting::prettyName(const GpgME::UserID &userID, bool &shownWhole)
{
    shownWhole = false;
    const int protocol = protocolOf(userID);
    if (protocol == GpgME::OpenPGP) {
        return openPgpDisplayName(userID.id(), userID.name(), userID.email(), userID.comment(), &shownWhole);
    }
    return prettyName(protocol, userID.id(), userID.name(), userID.comment());
}

QString Formatting::prettyName(const GpgME::Key &key)
{
    return prettyName(key.userID(0));
}

QString Formatting::prettyName(const GpgME::UserID::Signature &signature)
{
    return openPgpDisplayName(
        signature.signerUserID(), signature.signerName(), signature.signerEmail(), signature.signerComment());
}

namespace {

// Whether the text is made of printable ASCII characters that mean nothing in a mailbox ("name
// <address> (comment)") alone. splitAddress() reads such a text as a bare address and gives it back
// as it stands exactly when it is a valid simple address, which is quicker to ask.
bool isBareAsciiAddress(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() > u' ' && c.unicode() < 0x7f && c != u'"' && c != u'(' && c != u')' && c != u',' && c != u'<'
            && c != u'>';
    });
}

} // namespace

QString Formatting::prettyEMail(const char *email, const char *id)
{
    if (email) {
        const QString text = QGpgME::fromEngineText(email);
        if (isBareAsciiAddress(text)) {
            if (TvEmailAddress::isValidSimpleAddress(text)) {
                return text;
            }
        } else {
            QString displayName;
            QString addrSpec;
            QString comment;
            if (TvEmailAddress::splitAddress(text, displayName, addrSpec, comment) == TvEmailAddress::AddressOk) {
                return orNull(addrSpec);
            }
        }
    }
    return orNull(QGpgME::DN(id)[QStringLiteral("EMAIL")].trimmed());
}

QString Formatting::prettyEMail(const GpgME::UserID &userID)
{
    if (const char *id = userID.id(); !id || !*id) {
        return prettyEMail(userID.email(), id);
    }
    const std::string address = userIDAddress(userID);
    return address.empty() ? QString() : QGpgME::fromEngineText(address);
}

QString Formatting::prettyEMail(const GpgME::Key &key)
{
    // Mostly the first user ID's: no list of them all is made.
    for (unsigned int i = 0, count = key.numUserIDs(); i < count; ++i) {
        const QString address = prettyEMail(key.userID(i));
        if (!address.isEmpty()) {
            return address;
        }
    }
    return {};
}

QString Formatting::prettyEMail(const GpgME::UserID::Signature &signature)
{
    const char *signer = signature.signerUserID();
    if (!signer || !*signer) {
        return prettyEMail(signature.signerEmail(), signer);
    }
    const std::string_view address = openPgpUserIDAddress(signer);
    return address.empty() ? QString() : QGpgME::fromEngineText(QByteArrayView(address.data(), address.size()));
}

QString Formatting::prettyNameAndEMail(
    int protocol, const QString &id, const QString &name, const QString &email, const QString &comment)
{
    if (protocol == GpgME::CMS) {
        return cmsName(QGpgME::DN(id));
    }
    if (protocol != GpgME::OpenPGP) {
        return {};
    }
    // Plain concatenation: the parts are key material and must not be scanned for placeholders.
    QString result = name;
    if (!comment.isEmpty() && (!name.isEmpty() || !email.isEmpty())) {
        if (!result.isEmpty()) {
            result += QLatin1Char(' ');
        }
        result += QLatin1Char('(') + comment + QLatin1Char(')');
    }
    if (!email.isEmpty()) {
        if (!result.isEmpty()) {
            result += QLatin1Char(' ');
        }
        result += QLatin1Char('<') + email + QLatin1Char('>');
    }
    return orNull(result);
}

QString Formatting::prettyNameAndEMail(
    int protocol, const char *id, const char *name, const char *email, const char *comment)
{
    if (protocol != GpgME::OpenPGP) {
        return prettyNameAndEMail(protocol, fromText(id), fromText(name), prettyEMail(email, id), fromText(comment));
    }
    const std::string address = addressOfFields(id, email);
    if (!splitAccountsForUserID(id, name, address, comment)) {
        return fromText(id);
    }
    return prettyNameAndEMail(protocol, fromText(id), fromText(name),
        address.empty() ? QString() : QGpgME::fromEngineText(address), fromText(comment));
}

QString Formatting::prettyNameAndEMail(const GpgME::UserID &userID)
{
    return prettyNameAndEMail(protocolOf(userID), userID.id(), userID.name(), userID.email(), userID.comment());
}

QString Formatting::prettyNameAndEMail(const GpgME::Key &key)
{
    return prettyNameAndEMail(key.userID(0));
}

QString Formatting::prettyNameOrEMail(const GpgME::Key &key)
{
    const QString name = prettyName(key.userID(0));
    return name.isEmpty() ? prettyEMail(key) : name;
}

QString Formatting::prettyUserID(const GpgME::UserID &userID)
{
    if (protocolOf(userID) == GpgME::OpenPGP) {
        // A user ID such as " (Temporary key)" has neither name nor address; without its comment
        // it would show as nothing at all.
        const QString text = prettyNameAndEMail(userID);
        if (!text.isEmpty()) {
            return text;
        }
        const QString comment = fromText(userID.comment());
        return comment.isEmpty() ? fromText(userID.id()) : QLatin1Char('(') + comment + QLatin1Char(')');
    }
    const QByteArray trimmed = QByteArray(userID.id()).trimmed();
    if (trimmed.startsWith('(')) {
        return fromText(userID.id());
    }
    if (trimmed.startsWith('<')) {
        // The address, as look-ups find the certificate under it; a user ID that holds none is
        // shown as it stands rather than as nothing.
        const QString address = prettyEMail(userID);
        return address.isEmpty() ? fromText(userID.id()) : address;
    }
    return prettyDN(userID.id());
}

QString Formatting::prettyDN(const char *utf8DN)
{
    QGpgME::DN dn(utf8DN);
    dn.setAttributeOrder(DNAttributes::order());
    return orNull(dn.prettyDN());
}

// The address look-ups find the user ID under, decoded like every other user-ID field: read as
// Latin-1, an address such as "jörg@example.org" would never equal the sender address it is
// compared with.
QString Formatting::email(const GpgME::UserID &userID)
{
    return prettyEMail(userID);
}

QString Formatting::prettyKeyID(const char *id)
{
    if (!id) {
        return {};
    }
    return QStringLiteral("0x") + QString::fromLatin1(id).toUpper();
}

namespace {

// The text in blank-separated groups of n characters, for IDs of letters and digits only.
QString groupedID(QStringView text, int n)
{
    QString result;
    result.reserve(text.size() + text.size() / n);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && i % n == 0) {
            result += QLatin1Char(' ');
        }
        result += text[i];
    }
    return result;
}

bool isAlphanumericAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
        [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); });
}

bool isAlphanumericAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// groupedID() of an ID of ASCII letters and digits in upper case, written at once: a key list
// shows two IDs per row. A second blank goes before the digit at doubleBlankAt (none for 0).
QString groupedUpperID(QByteArrayView id, int n, qsizetype doubleBlankAt)
{
    QString result(id.size() + (id.size() - 1) / n + (doubleBlankAt > 0 ? 1 : 0), Qt::Uninitialized);
    QChar *out = result.data();
    // Counted down instead of divided: every fingerprint a list shows goes through here.
    qsizetype toBlank = n;
    for (qsizetype i = 0; i < id.size(); ++i, --toBlank) {
        if (toBlank == 0) {
            toBlank = n;
            *out++ = u' ';
            if (i == doubleBlankAt) {
                *out++ = u' ';
            }
        }
        const char c = id[i];
        *out++ = QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    return result;
}

} // namespace

qsizetype Formatting::prettyIDEndsWithID(const char *id, const char *tail)
{
    const QByteArrayView whole(id ? id : ""), end(tail ? tail : "");
    // A 40-digit ID is grouped by four from its start, its halves apart: its last 16 digits are
    // its last four groups, which a 16-digit ID of the same digits shows alike.
    if (whole.size() == 40 && end.size() == 16 && whole.endsWith(end) && isAlphanumericAscii(whole)) {
        return 16 + 3;
    }
    const QString tailText = prettyID(tail);
    return !tailText.isEmpty() && prettyID(id).endsWith(tailText) ? tailText.size() : 0;
}

QString Formatting::prettyID(const char *id)
{
    if (!id || !*id) {
        return {};
    }
    if (const QByteArrayView bytes(id); isAlphanumericAscii(bytes)) {
        // As below: v5 fingerprints show their first 50 digits in groups of five, 40-digit ones
        // a double blank between their halves.
        if (bytes.size() == 64) {
            return groupedUpperID(bytes.first(50), 5, 0);
        }
        return groupedUpperID(bytes, 4, bytes.size() == 40 ? 20 : 0);
    }
    QString text = QString::fromLatin1(id).toUpper();
    // Lists show an ID per row: engine IDs (hexadecimal digits) are grouped directly, anything
    // else by the expressions.
    const bool plain = isAlphanumericAscii(text);
    if (text.size() == 64) {
        // Fingerprints of v5 keys: the first 50 digits in groups of five.
        if (plain) {
            return groupedID(QStringView(text).left(50), 5);
        }
        // Never destroyed, as the others below: texts may be asked for after main() returned.
        static const auto &groupOfFive = *new QRegularExpression(QStringLiteral("(.....)"));
        return orNull(text.left(50).replace(groupOfFive, QStringLiteral("\\1 ")).trimmed());
    }
    if (plain) {
        text = groupedID(text, 4);
    } else {
        static const auto &groupOfFour = *new QRegularExpression(QStringLiteral("(....)"));
        text = text.replace(groupOfFour, QStringLiteral("\\1 ")).trimmed();
    }
    if (text.size() == 49) {
        // A 40-digit fingerprint: a double blank between its two halves.
        text.insert(24, QLatin1Char(' '));
    }
    return orNull(text);
}

QString Formatting::accessibleHexID(const char *id)
{
    static const auto &groupOfFour = *new QRegularExpression(QStringLiteral("(?:(.)(.)(.)(.))"));
    static const auto &groupOfFive = *new QRegularExpression(QStringLiteral("(?:(.)(.)(.)(.)(.))"));

    QString text = fromLatin1(id);
    if (text.isEmpty()) {
        return {};
    }
    if (text.size() == 64) {
        text = text.left(50).replace(groupOfFive, QStringLiteral("\\1 \\2 \\3 \\4 \\5, "));
        text.chop(2);
    } else if (text.size() % 4 == 0) {
        text.replace(groupOfFour, QStringLiteral("\\1 \\2 \\3 \\4, "));
        text.chop(2);
    }
    return text;
}

QString Formatting::displayName(GpgME::Protocol protocol)
{
    switch (protocol) {
    case GpgME::OpenPGP:
        return tvi18n("OpenPGP");
    case GpgME::CMS:
        return tvi18nc("X.509/CMS encryption standard", "S/MIME");
    default:
        return tvi18nc("Unknown encryption protocol", "Unknown");
    }
}

namespace {

QString summaryName(const QString &name, const QString &email)
{
    if (name.isEmpty()) {
        return email;
    }
    if (email.isEmpty()) {
        return name;
    }
    return name % u" <" % email % u'>';
}

// The address shown beside a user ID's name: none beside a user ID shown whole, which holds its
// address already.
QString addressBesideName(const GpgME::UserID &userID)
{
    return splitAccountsForUserID(userID) ? Formatting::prettyEMail(userID) : QString();
}

// Whether the user ID, shown whole (its split does not account for it), holds an address
// already, so that none is put beside it.
bool shownWholeWithAddress(const GpgME::UserID &userID, bool shownWhole)
{
    return shownWhole && !Formatting::prettyEMail(userID).isEmpty();
}

// The key's first address, unless it is the one its first user ID, shown whole, holds already.
QString addressBesideName(const GpgME::Key &key)
{
    const GpgME::UserID first = key.userID(0);
    return shownWholeWithAddress(first, !splitAccountsForUserID(first)) ? QString() : Formatting::prettyEMail(key);
}

} // namespace

// Without name and address the whole user ID stands for them, so that a summary never starts
// with a blank.
QString Formatting::nameAndEmailForSummaryLine(const GpgME::Key &key)
{
    const GpgME::UserID first = key.userID(0);
    return nameAndEmailForSummaryLine(first, prettyName(first), prettyEMail(key));
}

QString Formatting::nameAndEmailForSummaryLine(const GpgME::UserID &first, const QString &name, const QString &email)
{
    return nameAndEmailForSummaryLine(first, name, email, !splitAccountsForUserID(first));
}

QString Formatting::nameAndEmailForSummaryLine(
    const GpgME::UserID &first, const QString &name, const QString &email, bool shownWhole)
{
    const QString text = summaryName(name, shownWholeWithAddress(first, shownWhole) ? QString() : email);
    return text.isEmpty() ? prettyUserID(first) : text;
}

QString Formatting::nameAndEmailForSummaryLine(const GpgME::UserID &userID)
{
    const QString text = summaryName(prettyName(userID), addressBesideName(userID));
    return text.isEmpty() ? prettyUserID(userID) : text;
}

QString Formatting::formatForComboBox(const GpgME::Key &key)
{
    const QString name = prettyName(key.userID(0));
    QString mail = addressBesideName(key);
    if (!mail.isEmpty()) {
        mail = QLatin1Char('<') + mail + QLatin1Char('>');
    }
    const QString id = prettyID(key.keyID());
    return tvi18nc("name, email, key id", "%1 %2 (%3)", name, mail, id).simplified();
}

QString Formatting::formatKeyLink(const GpgME::Key &key)
{
    if (key.isNull()) {
        return {};
    }
    // The fingerprint is escaped too: a hand-made key can carry any bytes there.
    const QString fingerprint = QString::fromLatin1(key.primaryFingerprint()).toHtmlEscaped();
    return QStringLiteral("<a href=\"key:") + fingerprint + QStringLiteral("\">")
        + prettyName(key.userID(0)).toHtmlEscaped() + QStringLiteral("</a>");
}
