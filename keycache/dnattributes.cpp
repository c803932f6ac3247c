#include "keycache/dnattributes.h"

#include "platform/tvlocalizedstring.h"

#include <QByteArray>
#include <QMap>

#include <strings.h>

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

struct OidRow
{
    const char *name;
    const char *oid;
};

// The first row is no OID: it maps the usual "ST" to the "SP" of the labels and the order.
constexpr OidRow oidTable[] = {
    {"SP", "ST"},
    {"NameDistinguisher", "0.2.262.1.10.7.20"},
    {"EMAIL", "1.2.840.113549.1.9.1"},
    {"SN", "2.5.4.4"},
    {"SerialNumber", "2.5.4.5"},
    {"T", "2.5.4.12"},
    {"D", "2.5.4.13"},
    {"BC", "2.5.4.15"},
    {"ADDR", "2.5.4.16"},
    {"PC", "2.5.4.17"},
    {"GN", "2.5.4.42"},
    {"Pseudo", "2.5.4.65"},
};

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
    storedOrder() = order;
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
    const auto it = attributeLabels.constFind(name.trimmed().toUpper());
    if (it == attributeLabels.cend() || !*it || !**it) {
        return {};
    }
    return TvLocalizedString::translate(nullptr, *it);
}

const char *Vemo::oidForAttributeName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    for (const OidRow &row : oidTable) {
        if (strcasecmp(row.name, utf8.constData()) == 0) {
            return row.oid;
        }
    }
    return nullptr;
}

const char *Vemo::attributeNameForOID(const char *oid)
{
    if (!oid) {
        return nullptr;
    }
    for (const OidRow &row : oidTable) {
        if (strcasecmp(row.oid, oid) == 0) {
            return row.name;
        }
    }
    return nullptr;
}
