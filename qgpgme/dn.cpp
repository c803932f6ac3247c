/*
 * Parses, holds and writes X.509 distinguished names. parse() turns a UTF-8 string into a flat
 * list of upper-cased NAME=value attributes and maps known OIDs through the oidNames table;
 * serialize() writes them back with escaping that parse() reads as the same values. A DN keeps its
 * parsed attributes and an optional display order: dn() writes them in parsed order, and
 * prettyDN() first passes them through reorder(). Attribute and DN keep their data behind a
 * pointer that copies duplicate and moves replace with a fresh empty one.
 */
#include <Vemo/qgpgme/dn.h>

#include <Vemo/qgpgme/enginetext_p.h>

#include <cstring>
#include <strings.h>
#include <utility>

using namespace QGpgME;

namespace {

// Names for OIDs that gpgsm writes, and "ST" for the state.
struct OidName
{
    const char *name;
    const char *oid;
};
// Both lookups search this table linearly and the first row that matches without regard to case
// wins, so the first row maps the name "ST" to "SP" and back.
constexpr OidName oidNames[] = {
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

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Only called after isHexDigit has accepted c, so what remains here is 'a' to 'f'.
    return c - 'a' + 10;
}

bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isStringTerminator(char c)
{
    // A plain value stops at any of these; one that stops at '#', '<', '=' or '>' then fails the
    // separator check, and the whole parse gives an empty list.
    return c == '#' || c == '+' || c == ',' || c == ';' || c == '<' || c == '=' || c == '>';
}

bool isSelfEscape(char c)
{
    return c == ' ' || c == '"' || c == '#' || c == '+' || c == ',' || c == ';' || c == '<' || c == '=' || c == '>'
        || c == '\\';
}

bool isSeparator(char c)
{
    return c == ',' || c == '+' || c == ';';
}

} // namespace

class DN::Attribute::Private
{
public:
    QString name;
    QString value;
};

DN::Attribute::Attribute(const QString &name, const QString &value)
    : d(std::make_unique<Private>(Private {name, value}))
{ }

DN::Attribute::Attribute(const Attribute &other) : d(std::make_unique<Private>(*other.d)) { }

DN::Attribute &DN::Attribute::operator=(const Attribute &other)
{
    if (this != &other) {
        d = std::make_unique<Private>(*other.d);
    }
    return *this;
}

// The moved-from side gets a new empty Private, so it stays usable, with an empty name and value.
DN::Attribute::Attribute(Attribute &&other) noexcept : d(std::exchange(other.d, std::make_unique<Private>())) { }

DN::Attribute &DN::Attribute::operator=(Attribute &&other) noexcept
{
    if (this != &other) {
        d = std::exchange(other.d, std::make_unique<Private>());
    }
    return *this;
}

DN::Attribute::~Attribute() = default;

QString DN::Attribute::name() const
{
    return d->name;
}

QString DN::Attribute::value() const
{
    return d->value;
}

void DN::Attribute::setName(const QString &name)
{
    d->name = name;
}

void DN::Attribute::setValue(const QString &value)
{
    d->value = value;
}

bool DN::Attribute::operator==(const Attribute &other) const
{
    return d->name == other.d->name && d->value == other.d->value;
}

class DN::Private
{
public:
    AttributeList attributes;
    QStringList order;
};

DN::DN() : d(std::make_unique<Private>()) { }

DN::DN(const QString &dn) : d(std::make_unique<Private>())
{
    // The attribute order stays empty, so prettyDN() falls back to dn() until setAttributeOrder is
    // called.
    d->attributes = parse(dn.toUtf8());
}

DN::DN(const char *utf8) : d(std::make_unique<Private>())
{
    if (utf8) {
        d->attributes = parse(QByteArray(utf8));
    }
}

DN::DN(const DN &other) : d(std::make_unique<Private>(*other.d)) { }

DN &DN::operator=(const DN &other)
{
    if (this != &other) {
        d = std::make_unique<Private>(*other.d);
    }
    return *this;
}

DN::DN(DN &&other) noexcept : d(std::exchange(other.d, std::make_unique<Private>())) { }

DN &DN::operator=(DN &&other) noexcept
{
    if (this != &other) {
        d = std::exchange(other.d, std::make_unique<Private>());
    }
    return *this;
}

DN::~DN() = default;

const char *DN::attributeNameForOID(const char *oid)
{
    if (!oid) {
        return nullptr;
    }
    for (const OidName &row : oidNames) {
        if (strcasecmp(row.oid, oid) == 0) {
            return row.name;
        }
    }
    return nullptr;
}

const char *DN::oidForAttributeName(const char *name)
{
    if (!name) {
        return nullptr;
    }
    for (const OidName &row : oidNames) {
        if (strcasecmp(row.name, name) == 0) {
            return row.oid;
        }
    }
    return nullptr;
}

DN::AttributeList DN::parse(const QByteArray &input)
{
    // Outside input: read only up to the first NUL and never past the end.
    const QByteArray text = input.left(input.indexOf('\0') < 0 ? input.size() : input.indexOf('\0'));
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const char *p = begin;
    AttributeList result;

    while (true) {
        // Only spaces are skipped before a name; other white space becomes part of it.
        while (p < end && *p == ' ') {
            ++p;
        }
        if (p == end) {
            return result;
        }
        // The first byte belongs to the name even when it is '='.
        const char *eq = p + 1;
        while (eq < end && *eq != '=') {
            ++eq;
        }
        // A name with no '=' after it fails the whole string, not just this attribute.
        if (eq >= end) {
            return {};
        }
        const char *nameEnd = eq;
        while (nameEnd > p && isTrailingSpace(nameEnd[-1])) {
            --nameEnd;
        }
        QByteArray name(p, nameEnd - p);
        if (const char *mapped = attributeNameForOID(name.constData())) {
            name = mapped;
        }

        p = eq + 1;
        QByteArray value;
        // A value that starts with '#' holds hex-encoded bytes: "#4142" gives "AB", and an odd or
        // zero count of digits fails the parse.
        if (p < end && *p == '#') {
            const char *digits = ++p;
            while (p < end && isHexDigit(*p)) {
                ++p;
            }
            const qsizetype count = p - digits;
            if (count == 0 || count % 2 != 0) {
                return {};
            }
            for (qsizetype i = 0; i < count; i += 2) {
                value.append(char(hexValue(digits[i]) << 4 | hexValue(digits[i + 1])));
            }
            // Only spaces may follow the hex digits before the separator.
            while (p < end && *p == ' ') {
                ++p;
            }
        } else {
            while (p < end && !isStringTerminator(*p)) {
                // Quoted values are not accepted: an unescaped '"' fails the whole parse.
                if (*p == '"') {
                    return {};
                }
                if (*p == '\\') {
                    ++p;
                    if (p == end) {
                        return {};
                    }
                    if (isSelfEscape(*p)) {
                        value.append(*p);
                        ++p;
                    } else if (isHexDigit(*p)) {
                        if (p + 1 == end || !isHexDigit(p[1])) {
                            return {};
                        }
                        value.append(char(hexValue(p[0]) << 4 | hexValue(p[1])));
                        p += 2;
                    } else {
                        return {};
                    }
                    continue;
                }
                value.append(*p);
                ++p;
            }
        }
        // Only a separator may follow a value. ',', '+' and ';' are treated alike, so a
        // multi-valued RDN becomes separate attributes in the flat list.
        if (p < end && !isSeparator(*p)) {
            return {};
        }
        // Names and values are both decoded as UTF-8 with a Latin-1 fallback; only the name is
        // upper-cased.
        result.append(Attribute(fromEngineText(name).toUpper(), fromEngineText(value)));
        if (p < end) {
            ++p;
        }
        // A trailing separator ends the string with the attributes read so far; otherwise the loop
        // reads the next name.
        if (p == end) {
            return result;
        }
    }
}

QString DN::escape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // Leading and trailing spaces are not escaped here; serialize() trims values instead.
        if (c == u'"' || c == u'+' || c == u',' || c == u';' || c == u'<' || c == u'>' || c == u'\\') {
            out.append(u'\\');
        }
        out.append(c);
    }
    return out;
}

DN::AttributeList DN::reorder(const AttributeList &attributes, const QStringList &order)
{
    AttributeList unnamed;
    for (const Attribute &a : attributes) {
        // Attributes whose names the order lacks are collected first, in parsed order, for the
        // "_X_" slot.
        if (!order.contains(a.name())) {
            unnamed.append(a);
        }
    }
    AttributeList result;
    for (const QString &entry : order) {
        if (entry == QLatin1String("_X_")) {
            // Clearing the list makes any later "_X_" entry add nothing.
            result.append(unnamed);
            unnamed.clear();
            continue;
        }
        // Every attribute with this name is taken, in parsed order. The comparison is exact, so an
        // entry matches names as parse() upper-cased them.
        for (const Attribute &a : attributes) {
            if (a.name() == entry) {
                result.append(a);
            }
        }
    }
    return result;
}

namespace {

// escape() plus what else the parser reads as syntax inside a value: '=' and '#' end a value, and a
// NUL would end the whole string. Without them a written DN would not read back as the same one.
QString escapeForParser(const QString &value)
{
    QString out = DN::escape(value);
    out.replace(u'=', QLatin1String("\\="));
    out.replace(u'#', QLatin1String("\\#"));
    // Example: the value "a=b#c" is written as "a\=b\#c", which parse() reads back as "a=b#c".
    out.replace(QChar(0), QLatin1String("\\00"));
    return out;
}

} // namespace

QStringList DN::serialize(const AttributeList &attributes)
{
    QStringList result;
    for (const Attribute &a : attributes) {
        // A name of white space only would be written as "=value", which reads as no DN at all.
        const QString name = a.name().trimmed();
        // An attribute with an empty name or value is skipped rather than written as "NAME=", so
        // the written DN can hold fewer attributes than the list.
        if (name.isEmpty() || a.value().isEmpty()) {
            continue;
        }
        // The value is trimmed before escaping, so its leading and trailing spaces do not survive
        // the round trip.
        result.append(name + u'=' + escapeForParser(a.value().trimmed()));
    }
    return result;
}

bool DN::isEmpty() const
{
    return d->attributes.isEmpty();
}

DN::AttributeList DN::attributes() const
{
    return d->attributes;
}

QString DN::valueOf(const AttributeList &attributes, const QString &name)
{
    // The wanted name is upper-cased but compared exactly, so it matches names that parse()
    // produced.
    const QString wanted = name.toUpper();
    for (const Attribute &a : attributes) {
        if (a.name() == wanted) {
            return a.value();
        }
    }
    return {};
}

QString DN::operator[](const QString &attr) const
{
    return valueOf(d->attributes, attr);
}

void DN::setAttributeOrder(const QStringList &order)
{
    d->order = order;
}

QStringList DN::attributeOrder() const
{
    return d->order;
}

QString DN::dn() const
{
    return dn(QStringLiteral(","));
}

QString DN::dn(const QString &separator) const
{
    return serialize(d->attributes).join(separator);
}

QString DN::prettyDN() const
{
    if (d->order.isEmpty()) {
        return dn();
    }
    // With a non-empty order, attributes it does not name are left out when it has no "_X_" entry,
    // so this can show fewer attributes than dn().
    return serialize(reorder(d->attributes, d->order)).join(u',');
}
