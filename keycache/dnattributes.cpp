/*
 * Holds the process-wide display order of DN attributes in a list made on first use from the
 * default order, and marks each change to it with a counter and a single listener. Labels come
 * from a fixed map keyed by upper-case name and are translated at every call. OID look-ups pass
 * straight to the DN parser.
 */
#include <Vemo/keycache/dnattributes.h>

#include <Vemo/keycache/dnattributes_p.h>

#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/dn.h>

#include <QByteArray>
#include <QMap>

namespace {

const QStringList defaultAttributeOrder = {
    QStringLiteral("CN"),
    QStringLiteral("L"),
    QStringLiteral("_X_"),
    QStringLiteral("OU"),
    QStringLiteral("O"),
    QStringLiteral("C"),
};

// Labels stay untranslated here; they are translated when asked for, so that a change of the
// interface language shows at the next call.
const QMap<QString, const char *> attributeLabels = {
    {QStringLiteral("BC"), "Business category"},
    {QStringLiteral("C"), "Country code"},
    {QStringLiteral("CN"), "Common name"},
    {QStringLiteral("DC"), "Domain component"},
    {QStringLiteral("EMAIL"), "Email address"},
    {QStringLiteral("FAX"), "Fax number"},
    {QStringLiteral("GN"), "Given name"},
    {QStringLiteral("L"), "Location"},
    {QStringLiteral("MAIL"), "Mail address"},
    {QStringLiteral("MOBILE"), "Mobile phone number"},
    {QStringLiteral("O"), "Organization"},
    {QStringLiteral("OU"), "Organizational unit"},
    {QStringLiteral("PC"), "Postal code"},
    {QStringLiteral("SN"), "Surname"},
    {QStringLiteral("SP"), "State or province"},
    {QStringLiteral("STREET"), "Street address"},
    {QStringLiteral("T"), "Title"},
    {QStringLiteral("TEL"), "Telephone number"},
    {QStringLiteral("UID"), "Unique ID"},
};

// Unsigned, so it wraps to 0 after its largest value; only a change of the stamp carries meaning,
// not its size.
std::uint32_t orderChanges = 0;
// One listener for the process: each setOrderListener() call replaces the previous one, and null
// turns it off.
void (*orderListener)() = nullptr;

QStringList &storedOrder()
{
    // Never freed: the order is process-wide state for the rest of the process.
    static auto *order = new QStringList(defaultAttributeOrder);
    return *order;
}

} // namespace

QStringList Vemo::DNAttributes::order()
{
    const QStringList &stored = storedOrder();
    return stored.isEmpty() ? defaultAttributeOrder : stored;
}

void Vemo::DNAttributes::setOrder(const QStringList &order)
{
    // The counter and the listener come after the store, so the listener reads the new order and
    // the new stamp.
    storedOrder() = order;
    ++orderChanges;
    if (orderListener) {
        orderListener();
    }
}

std::uint32_t Vemo::DNAttributes::orderStamp()
{
    return orderChanges;
}

void Vemo::DNAttributes::setOrderListener(void (*listener)())
{
    orderListener = listener;
}

QStringList Vemo::DNAttributes::defaultOrder()
{
    return defaultAttributeOrder;
}

QStringList Vemo::DNAttributes::names()
{
    return attributeLabels.keys();
}

QString Vemo::DNAttributes::nameToLabel(const QString &name)
{
    // The name is trimmed and upper-cased first: " cn " finds "CN" and gives the translated
    // "Common name".
    const auto it = attributeLabels.constFind(name.trimmed().toUpper());
    if (it == attributeLabels.cend() || !*it || !**it) {
        return {};
    }
    return TvLocalizedString::translate(nullptr, *it);
}

// The OID table is the DN parser's: one table for parsing and for these look-ups.
const char *Vemo::oidForAttributeName(const QString &name)
{
    // The temporary UTF-8 array lives until the end of this statement, which is long enough for
    // the call.
    return QGpgME::DN::oidForAttributeName(name.toUtf8().constData());
}

const char *Vemo::attributeNameForOID(const char *oid)
{
    return QGpgME::DN::attributeNameForOID(oid);
}
