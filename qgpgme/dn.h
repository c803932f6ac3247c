#pragma once

#include <Vemo/qgpgme_export.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace QGpgME {

// An X.509 distinguished name, parsed from the RFC 2253 string form as the engine writes it
// (hexadecimal "#..." values, backslash escapes, numeric OIDs such as 1.2.840.113549.1.9.1 for
// EMAIL). Any parse error gives a DN without attributes. A moved-from DN or attribute is empty.
class QGPGME_EXPORT DN
{
public:
    class QGPGME_EXPORT Attribute
    {
    public:
        Attribute(const QString &name = QString(), const QString &value = QString());
        Attribute(const Attribute &other);
        Attribute &operator=(const Attribute &other);
        Attribute(Attribute &&other) noexcept;
        Attribute &operator=(Attribute &&other) noexcept;
        ~Attribute();

        QString name() const;
        QString value() const;
        void setName(const QString &name);
        void setValue(const QString &value);

        bool operator==(const Attribute &other) const;
        bool operator!=(const Attribute &other) const { return !operator==(other); }

    private:
        class Private;
        std::unique_ptr<Private> d;
    };
    using AttributeList = QList<Attribute>;

    DN();
    DN(const QString &dn);
    DN(const char *utf8);
    DN(const DN &other);
    DN &operator=(const DN &other);
    DN(DN &&other) noexcept;
    DN &operator=(DN &&other) noexcept;
    ~DN();

    // The parser shared by every DN type: the attributes of a NUL-terminated UTF-8 string (read
    // up to the first NUL byte of the array) in the order read, names upper-cased and OIDs
    // replaced by their names; an empty list on any error.
    static AttributeList parse(const QByteArray &utf8);
    // The attribute name for an OID (or "ST"), compared without regard to ASCII case; null when
    // there is none. Points to static data.
    static const char *attributeNameForOID(const char *oid);
    // The reverse: the OID of an attribute name (or "ST" for "SP"), null when there is none.
    static const char *oidForAttributeName(const char *name);
    // s with '"', '+', ',', ';', '<', '>' and '\' escaped by a backslash.
    static QString escape(const QString &s);
    // Orders attributes for display: those named by order, in its order, with the attributes it
    // does not name at its "_X_" entry (left out without one).
    static AttributeList reorder(const AttributeList &attributes, const QStringList &order);
    // "NAME=value" for each attribute with a non-empty name and value, both trimmed, the value escaped
    // (also "=", "#" and NUL, so that the result parses back to the same attributes).
    static QStringList serialize(const AttributeList &attributes);
    // The value of the first attribute named name upper-cased; empty when there is none.
    static QString valueOf(const AttributeList &attributes, const QString &name);

    bool isEmpty() const;
    AttributeList attributes() const;

    // The value of the first attribute named attr (upper-cased); empty when there is none.
    QString operator[](const QString &attr) const;

    // The order prettyDN() uses; empty (the default) keeps the order read.
    void setAttributeOrder(const QStringList &order);
    QStringList attributeOrder() const;

    // The attributes in the order read, joined with ",".
    QString dn() const;
    QString dn(const QString &separator) const;
    // The attributes in the attribute order, joined with ",". Plain text: escape it before
    // putting it into rich text.
    QString prettyDN() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace QGpgME
