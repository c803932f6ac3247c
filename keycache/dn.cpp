#include <Vemo/keycache/dn.h>

#include <Vemo/keycache/dnattributes.h>
#include <Vemo/qgpgme/dn.h>

using namespace Vemo;

// The one DN parser of the code base lives in the QGpgME layer; this type keeps its result.
class DN::Private
{
public:
    AttributeList attributes;
    AttributeList reordered;
    int ref = 1;
};

DN::DN() : d(new Private) { }

DN::DN(const QString &dn) : d(new Private)
{
    d->attributes = QGpgME::DN::parse(dn.toUtf8());
}

DN::DN(const char *utf8) : d(new Private)
{
    if (utf8) {
        d->attributes = QGpgME::DN::parse(QByteArray(utf8));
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
    return QGpgME::DN::serialize(d->attributes).join(sep);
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
        d->reordered = QGpgME::DN::reorder(d->attributes, DNAttributes::order());
    }
    return QGpgME::DN::serialize(d->reordered);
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
