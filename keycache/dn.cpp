#include "keycache/dn.h"

#include "keycache/dnattributes.h"
#include "qgpgme/dn.h"

using namespace Vemo;

class DN::Attribute::Private
{
public:
    QString name;
    QString value;
};

DN::Attribute::Attribute(const QString &name, const QString &value) : d(new Private {name, value}) { }

DN::Attribute::Attribute(const Attribute &other) : d(new Private(*other.d)) { }

DN::Attribute::Attribute(Attribute &&other) noexcept : d(std::exchange(other.d, std::make_unique<Private>())) { }

DN::Attribute &DN::Attribute::operator=(const Attribute &other)
{
    if (this != &other) {
        *d = *other.d;
    }
    return *this;
}

DN::Attribute &DN::Attribute::operator=(Attribute &&other) noexcept
{
    std::swap(d, other.d);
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
    AttributeList reordered;
    int ref = 1;
};

namespace {

// The one DN parser of the code base lives in the QGpgME layer; this type only keeps its result.
DN::AttributeList parsed(const QByteArray &utf8)
{
    DN::AttributeList result;
    const QGpgME::DN::AttributeList attributes = QGpgME::DN::parse(utf8);
    result.reserve(attributes.size());
    for (const QGpgME::DN::Attribute &a : attributes) {
        result.append(DN::Attribute(a.name(), a.value()));
    }
    return result;
}

QGpgME::DN::AttributeList toLayer(const DN::AttributeList &attributes)
{
    QGpgME::DN::AttributeList result;
    result.reserve(attributes.size());
    for (const DN::Attribute &a : attributes) {
        result.append(QGpgME::DN::Attribute(a.name(), a.value()));
    }
    return result;
}

DN::AttributeList fromLayer(const QGpgME::DN::AttributeList &attributes)
{
    DN::AttributeList result;
    result.reserve(attributes.size());
    for (const QGpgME::DN::Attribute &a : attributes) {
        result.append(DN::Attribute(a.name(), a.value()));
    }
    return result;
}

QStringList serialized(const DN::AttributeList &attributes)
{
    return QGpgME::DN::serialize(toLayer(attributes));
}

} // namespace

DN::DN() : d(new Private) { }

DN::DN(const QString &dn) : d(new Private)
{
    d->attributes = parsed(dn.toUtf8());
}

DN::DN(const char *utf8) : d(new Private)
{
    if (utf8) {
        d->attributes = parsed(QByteArray(utf8));
    }
}

DN::DN(const DN &other) : d(other.d)
{
    ++d->ref;
}

DN &DN::operator=(const DN &other)
{
    if (d == other.d) {
        return *this;
    }
    ++other.d->ref;
    if (--d->ref == 0) {
        delete d;
    }
    d = other.d;
    return *this;
}

DN::~DN()
{
    if (--d->ref == 0) {
        delete d;
    }
}

void DN::detach()
{
    if (d->ref < 2) {
        return;
    }
    auto *copy = new Private;
    copy->attributes = d->attributes;
    copy->reordered = d->reordered;
    --d->ref;
    d = copy;
}

QString DN::dn() const
{
    return dn(QStringLiteral(","));
}

QString DN::dn(const QString &sep) const
{
    return serialized(d->attributes).join(sep);
}

QString DN::prettyDN() const
{
    return prettyAttributes().join(u',');
}

QStringList DN::prettyAttributes() const
{
    // The cache belongs to the shared record; an order that selects nothing is computed again
    // at every call.
    if (d->reordered.isEmpty()) {
        d->reordered = fromLayer(QGpgME::DN::reorder(toLayer(d->attributes), DNAttributes::order()));
    }
    return serialized(d->reordered);
}

QString DN::operator[](const QString &attr) const
{
    const QString wanted = attr.toUpper();
    for (const Attribute &a : std::as_const(d->attributes)) {
        if (a.name() == wanted) {
            return a.value();
        }
    }
    return {};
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
    detach();
    d->attributes.append(attr);
    d->reordered.clear();
}

QString DN::escape(const QString &s)
{
    return QGpgME::DN::escape(s);
}
