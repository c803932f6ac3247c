/*
 * Holds the settings of a key to generate behind a private pointer and writes them out as the
 * engine's key-generation parameter block. Setters store values as given, except that control
 * statements are filtered and setEmail replaces the address list. Nothing else is checked until
 * toString. toString first refuses the whole block if any value holds a line break. It then writes
 * one "Keyword:value" line per set parameter, in a fixed order between an opening and a closing
 * tag, leaving unset values out. Copies duplicate the private data; moves hand the pointer over.
 */
#include <Vemo/engine/keyparameters.h>

#include <Vemo/engine/vemo_debug_p.h>

#include <QUrl>

#include <algorithm>

using namespace Vemo;

class KeyParameters::Private
{
public:
    // Decides whether %ask-passphrase is written and whether e-mail domains are converted to ASCII
    // form.
    Protocol protocol = NoProtocol;

    // AlgoUnknown means unset. toString then writes no Key-Type line unless a card reference is
    // set.
    GpgME::Subkey::PubkeyAlgo keyType = GpgME::Subkey::AlgoUnknown;
    QString cardKeyRef;
    // 0 means not set, and no length line is written. The same holds for subkeyLength.
    unsigned int keyLength = 0;
    QString keyCurve;
    KeyUsage keyUsage;

    // AlgoUnknown means no subkey, and then none of the Subkey lines are written.
    GpgME::Subkey::PubkeyAlgo subkeyType = GpgME::Subkey::AlgoUnknown;
    unsigned int subkeyLength = 0;
    QString subkeyCurve;
    KeyUsage subkeyUsage;

    QString name;
    QString comment;
    QString dn;
    std::vector<QString> emails;
    std::vector<QString> domainNames;
    std::vector<QString> uris;
    // May hold "random" from setUseRandomSerial, which is written out unchanged.
    QString serial;
    QString signingKey;

    // An invalid (default-constructed) date writes no Expire-Date line.
    QDate expirationDate;

    QString issuerDN;

    // Holds only statements starting with "%", because setControlStatements drops the rest.
    QStringList controlStatements;
};

KeyParameters::KeyParameters() : KeyParameters(NoProtocol) { }

KeyParameters::KeyParameters(Protocol protocol) : d(new Private)
{
    d->protocol = protocol;
}

KeyParameters::~KeyParameters() = default;

// Gives the copy its own Private, so changing one value afterwards does not change the other.
KeyParameters::KeyParameters(const KeyParameters &other) : d(new Private(*other.d)) { }

KeyParameters &KeyParameters::operator=(const KeyParameters &other)
{
    if (this == &other) {
        return *this;
    }
    // A moved-from value has no Private, so assigning to it builds a new one rather than writing
    // through a null pointer.
    if (d) {
        *d = *other.d;
    } else {
        d.reset(new Private(*other.d));
    }
    return *this;
}

// The defaulted move hands the Private over and leaves other without one.
KeyParameters::KeyParameters(KeyParameters &&other) noexcept = default;

KeyParameters &KeyParameters::operator=(KeyParameters &&other) noexcept = default;

KeyParameters::Protocol KeyParameters::protocol() const
{
    return d->protocol;
}

void KeyParameters::setKeyType(GpgME::Subkey::PubkeyAlgo type)
{
    d->keyType = type;
}

GpgME::Subkey::PubkeyAlgo KeyParameters::keyType() const
{
    return d->keyType;
}

void KeyParameters::setCardKeyRef(const QString &cardKeyRef)
{
    d->cardKeyRef = cardKeyRef;
}

QString KeyParameters::cardKeyRef() const
{
    return d->cardKeyRef;
}

void KeyParameters::setKeyLength(unsigned int length)
{
    d->keyLength = length;
}

unsigned int KeyParameters::keyLength() const
{
    return d->keyLength;
}

void KeyParameters::setKeyCurve(const QString &curve)
{
    d->keyCurve = curve;
}

QString KeyParameters::keyCurve() const
{
    return d->keyCurve;
}

void KeyParameters::setKeyUsage(const KeyUsage &usage)
{
    d->keyUsage = usage;
}

KeyUsage KeyParameters::keyUsage() const
{
    return d->keyUsage;
}

void KeyParameters::setSubkeyType(GpgME::Subkey::PubkeyAlgo type)
{
    d->subkeyType = type;
}

GpgME::Subkey::PubkeyAlgo KeyParameters::subkeyType() const
{
    return d->subkeyType;
}

void KeyParameters::setSubkeyLength(unsigned int length)
{
    d->subkeyLength = length;
}

unsigned int KeyParameters::subkeyLength() const
{
    return d->subkeyLength;
}

void KeyParameters::setSubkeyCurve(const QString &curve)
{
    d->subkeyCurve = curve;
}

QString KeyParameters::subkeyCurve() const
{
    return d->subkeyCurve;
}

void KeyParameters::setSubkeyUsage(const KeyUsage &usage)
{
    d->subkeyUsage = usage;
}

KeyUsage KeyParameters::subkeyUsage() const
{
    return d->subkeyUsage;
}

void KeyParameters::setExpirationDate(const QDate &date)
{
    d->expirationDate = date;
}

QDate KeyParameters::expirationDate() const
{
    return d->expirationDate;
}

void KeyParameters::setName(const QString &name)
{
    d->name = name;
}

QString KeyParameters::name() const
{
    return d->name;
}

void KeyParameters::setComment(const QString &comment)
{
    d->comment = comment;
}

QString KeyParameters::comment() const
{
    return d->comment;
}

void KeyParameters::setDN(const QString &dn)
{
    d->dn = dn;
}

QString KeyParameters::dn() const
{
    return d->dn;
}

void KeyParameters::setEmail(const QString &email)
{
    d->emails = {email};
}

// Addresses are not checked for duplicates: adding one twice writes two Name-Email lines.
void KeyParameters::addEmail(const QString &email)
{
    d->emails.push_back(email);
}

const std::vector<QString> &KeyParameters::emails() const
{
    return d->emails;
}

void KeyParameters::addDomainName(const QString &domain)
{
    d->domainNames.push_back(domain);
}

const std::vector<QString> &KeyParameters::domainNames() const
{
    return d->domainNames;
}

void KeyParameters::addURI(const QString &uri)
{
    d->uris.push_back(uri);
}

const std::vector<QString> &KeyParameters::uris() const
{
    return d->uris;
}

void KeyParameters::setSerial(const QString &serial)
{
    d->serial = serial;
}

void KeyParameters::setUseRandomSerial()
{
    d->serial = QStringLiteral("random");
}

QString KeyParameters::serial() const
{
    return d->serial;
}

void KeyParameters::setIssuerDN(const QString &issuerDN)
{
    d->issuerDN = issuerDN;
}

QString KeyParameters::issuerDN() const
{
    return d->issuerDN;
}

void KeyParameters::setSigningKey(const QString &signingKey)
{
    d->signingKey = signingKey;
}

QString KeyParameters::signingKey() const
{
    return d->signingKey;
}

// Replaces the previous list. {"%no-protection", "no-protection"} keeps only the first and warns
// about the second. A statement with a line break passes here and is refused later by toString.
void KeyParameters::setControlStatements(const QStringList &statements)
{
    QStringList kept;
    for (const QString &statement : statements) {
        if (statement.startsWith(u'%')) {
            kept.append(statement);
        } else {
            qCWarning(vemoLogCategory) << "Invalid control statement \"" << statement
                                       << "\". Control statements start with a %";
        }
    }
    d->controlStatements = kept;
}

QStringList KeyParameters::controlStatements() const
{
    return d->controlStatements;
}

namespace {

// Writes keyword and value with no space between: ("Key-Length", "3072") gives "Key-Length:3072".
QString formatParameterLine(const char *keyword, const QString &value)
{
    return QLatin1String(keyword) + u':' + value;
}

// Names the set flags in a fixed order (sign, encrypt, auth, cert, group), separated by spaces.
// Sign and certify give "sign cert"; no flags give an empty string.
QString usageFlagsToString(const KeyUsage &usage)
{
    QStringList words;
    if (usage.canSign()) {
        words.append(QStringLiteral("sign"));
    }
    if (usage.canEncrypt()) {
        words.append(QStringLiteral("encrypt"));
    }
    if (usage.canAuthenticate()) {
        words.append(QStringLiteral("auth"));
    }
    if (usage.canCertify()) {
        words.append(QStringLiteral("cert"));
    }
    if (usage.isGroupKey()) {
        words.append(QStringLiteral("group"));
    }
    return words.join(u' ');
}

// QUrl::toAce returns an empty result for a domain it cannot convert, and the domain is then kept
// as given. "bücher.example" becomes "xn--bcher-kva.example".
QString toAceDomain(const QString &domain)
{
    const QString ace = QString::fromLatin1(QUrl::toAce(domain));
    return ace.isEmpty() ? domain : ace;
}

// The algorithm's name as gpgme spells it.
QString algorithmName(GpgME::Subkey::PubkeyAlgo algo)
{
    return QString::fromLatin1(GpgME::Subkey::publicKeyAlgorithmAsString(algo));
}

// A line feed and a carriage return both count as a break.
bool hasLineBreak(const QString &value)
{
    return value.contains(u'\n') || value.contains(u'\r');
}

} // namespace

QString KeyParameters::toString() const
{
    // The engine reads one parameter per line: a value with a line break would add parameters
    // of its own (a second Name-Email, a %no-protection, ...).
    const std::pair<const char *, const QString *> scalars[] = {
        {"card key reference", &d->cardKeyRef},
        {"key curve", &d->keyCurve},
        {"subkey curve", &d->subkeyCurve},
        {"serial", &d->serial},
        {"issuer DN", &d->issuerDN},
        {"signing key", &d->signingKey},
        {"name", &d->name},
        {"comment", &d->comment},
        {"DN", &d->dn},
    };
    for (const auto &[field, value] : scalars) {
        if (hasLineBreak(*value)) {
            qCWarning(vemoLogCategory) << "KeyParameters::toString(): refusing a" << field << "with a line break";
            return {};
        }
    }
    // A list is refused when any single entry holds a break.
    const std::pair<const char *, const std::vector<QString> *> lists[] = {
        {"e-mail address", &d->emails},
        {"domain name", &d->domainNames},
        {"URI", &d->uris},
    };
    for (const auto &[field, values] : lists) {
        if (std::any_of(values->cbegin(), values->cend(), hasLineBreak)) {
            qCWarning(vemoLogCategory) << "KeyParameters::toString(): refusing a" << field << "with a line break";
            return {};
        }
    }
    // Statements are written unchanged at the end of the block, so they are checked like every
    // other value.
    if (std::any_of(d->controlStatements.cbegin(), d->controlStatements.cend(), hasLineBreak)) {
        qCWarning(vemoLogCategory) << "KeyParameters::toString(): refusing a control statement with a line break";
        return {};
    }

    QStringList lines;
    // The opening tag names the internal parameter format; its closing tag is appended last.
    lines.append(QStringLiteral("<GnupgKeyParms format=\"internal\">"));

    // Only OpenPGP asks for a passphrase here; CMS and NoProtocol blocks get no such statement.
    if (d->protocol == OpenPGP) {
        lines.append(QStringLiteral("%ask-passphrase"));
    }

    // A card reference wins over the key type: with both set, only "Key-Type:card:" followed by
    // the reference is written. With neither set, the block is still built, with a warning and no
    // Key-Type line.
    if (!d->cardKeyRef.isEmpty()) {
        lines.append(formatParameterLine("Key-Type", QLatin1String("card:") + d->cardKeyRef));
    } else if (d->keyType != GpgME::Subkey::AlgoUnknown) {
        lines.append(formatParameterLine("Key-Type", algorithmName(d->keyType)));
    } else {
        qCWarning(vemoLogCategory) << "KeyParameters::toString(): Key type is unset/empty";
    }
    if (d->keyLength) {
        lines.append(formatParameterLine("Key-Length", QString::number(d->keyLength)));
    }
    if (!d->keyCurve.isEmpty()) {
        lines.append(formatParameterLine("Key-Curve", d->keyCurve));
    }
    // Written even with no flag set, then as "Key-Usage:" with an empty value. The subkey's usage
    // is written only when some flag is set.
    lines.append(formatParameterLine("Key-Usage", usageFlagsToString(d->keyUsage)));

    if (d->subkeyType != GpgME::Subkey::AlgoUnknown) {
        lines.append(formatParameterLine("Subkey-Type", algorithmName(d->subkeyType)));
        if (d->subkeyUsage.value()) {
            lines.append(formatParameterLine("Subkey-Usage", usageFlagsToString(d->subkeyUsage)));
        }
        if (d->subkeyLength) {
            lines.append(formatParameterLine("Subkey-Length", QString::number(d->subkeyLength)));
        }
        if (!d->subkeyCurve.isEmpty()) {
            lines.append(formatParameterLine("Subkey-Curve", d->subkeyCurve));
        }
    }

    if (d->expirationDate.isValid()) {
        // Written in ISO form, year-month-day.
        lines.append(formatParameterLine("Expire-Date", d->expirationDate.toString(Qt::ISODate)));
    }
    if (!d->serial.isEmpty()) {
        lines.append(formatParameterLine("Serial", d->serial));
    }
    // A signing key is written only together with an issuer DN; set alone, it is left out.
    if (!d->issuerDN.isEmpty()) {
        lines.append(formatParameterLine("Issuer-DN", d->issuerDN));
        if (!d->signingKey.isEmpty()) {
            lines.append(formatParameterLine("Signing-Key", d->signingKey));
        }
    }
    if (!d->name.isEmpty()) {
        lines.append(formatParameterLine("Name-Real", d->name));
    }
    if (!d->comment.isEmpty()) {
        lines.append(formatParameterLine("Name-Comment", d->comment));
    }
    if (!d->dn.isEmpty()) {
        lines.append(formatParameterLine("Name-DN", d->dn));
    }
    for (const QString &email : d->emails) {
        QString address = email;
        if (d->protocol == CMS) {
            const qsizetype at = email.lastIndexOf(u'@');
            if (at >= 0) {
                address = email.left(at + 1) + toAceDomain(email.mid(at + 1));
            }
        }
        lines.append(formatParameterLine("Name-Email", address));
    }
    // Domain names are converted for every protocol, not only CMS.
    for (const QString &domain : d->domainNames) {
        lines.append(formatParameterLine("Name-DNS", toAceDomain(domain)));
    }
    for (const QString &uri : d->uris) {
        lines.append(formatParameterLine("Name-URI", uri));
    }
    // Control statements come last, just before the closing tag, in the order they were set.
    lines.append(d->controlStatements);
    lines.append(QStringLiteral("</GnupgKeyParms>"));
    // Lines are joined by line feeds, with none after the closing tag.
    return lines.join(u'\n');
}
