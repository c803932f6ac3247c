#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/qgpgme/dn.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Vemo {

// An X.509 distinguished name as the engine writes it (subject or issuer), parsed into its
// attributes in the order read. A copy is independent of the original; a moved-from DN is empty.
class VEMO_EXPORT DN
{
public:
    // The attribute type of the one DN parser, so attributes pass between the two without copies.
    using Attribute = QGpgME::DN::Attribute;
    using AttributeList = QList<Attribute>;
    using const_iterator = AttributeList::const_iterator;

    DN();
    explicit DN(const QString &dn);
    // A null pointer gives a DN without attributes.
    explicit DN(const char *utf8);
    DN(const DN &other);
    DN &operator=(const DN &other);
    DN(DN &&other) noexcept;
    DN &operator=(DN &&other) noexcept;
    ~DN();

    // Nothing to do: every DN has a record of its own. Kept for callers written against shared records.
    void detach();

    // The attributes in the order read, joined with "," (or sep). Attributes with an empty name or
    // value are left out; names and values are trimmed and values escaped.
    QString dn() const;
    QString dn(const QString &sep) const;
    // The attributes in the order of DNAttributes::order() at the first call, joined with ",".
    QString prettyDN() const;
    QStringList prettyAttributes() const;

    // The value of the first attribute whose name equals attr upper-cased; empty when none does.
    QString operator[](const QString &attr) const;

    const_iterator begin() const;
    const_iterator end() const;

    // Appends attr as given (its name is not upper-cased).
    void append(const Attribute &attr);

    // s with a backslash before each of '"', '+', ',', ';', '<', '>' and '\'.
    static QString escape(const QString &s);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
