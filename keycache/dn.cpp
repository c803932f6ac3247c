#include <Vemo/keycache/dn.h>

#include <Vemo/keycache/dnattributes.h>
#include <Vemo/qgpgme/dn.h>

#include <utility>

using namespace Vemo;

// The one DN parser of the code base lives in the QGpgME layer; this type keeps its result.
class DN::Private
{
public:
    AttributeList attributes;
    // The display order's result, computed on first use; a copy takes it along.
    AttributeList reordered;
};

DN::DN() : d(std::make_unique<Private>()) { }

DN::DN(const QString &dn) : d(std::make_unique<Private>())
{
    d->attributes = QGpgME::DN::parse(dn.toUtf8());
}

DN::DN(const char *utf8) : d(std::make_unique<Private>())
{
    if (utf8) {
        d->attributes = QGpgME::DN::parse(QByteArray(utf8));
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

void DN::detach() { }

QString DN::dn() const
{
    return dn(QStringLiteral(","));
}

QString DN::dn(const QString &sep) const
{
    return QGpgME::DN::serialize(d->attributes).join(sep);
}

QString DN::prettyDN() const
{
    return prettyAttributes().join(u',');
}

QStringList DN::prettyAttributes() const
{
    // An order that selects nothing is computed again at every call.
    if (d->reordered.isEmpty()) {
        d->reordered = QGpgME::DN::reorder(d->attributes, DNAttributes::order());
    }
    return QGpgME::DN::serialize(d->reordered);
}

QString DN::operator[](const QString &attr) const
{
    return QGpgME::DN::valueOf(d->attributes, attr);
}

DN::const_iterator DN::begin() const
{
    return d->attributes.cbegin();
}

DN::const_iterator DN::end() const
{
    return d->attributes.cend();
}

void DN::append(const Attribute &attr)
{
    d->attributes.append(attr);
    d->reordered.clear();
}

QString DN::escape(const QString &s)
{
    return QGpgME::DN::escape(s);
}
