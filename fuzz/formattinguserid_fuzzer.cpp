// Other people's user IDs and trust signatures reach every key text: the one-line form must keep
// every character of the name, address and comment, the rich-text forms must escape them, and a
// domain limit written the way gpg writes it must come back as the domain.

#include <Vemo/filters/formatting.h>
#include <Vemo/platform/tvemailaddress.h>

#include "support/keybuilder.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <gpgme++/key.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// gpg's tsign puts a backslash before every ASCII character that is not a letter or a digit.
QString escapedDomain(const QString &domain)
{
    QString out;
    for (const QChar c : domain) {
        if (c.unicode() < 0x80 && !c.isLetterOrNumber())
            out += u'\\';
        out += c;
    }
    return out;
}

// User-ID fields are UTF-8; what is not valid UTF-8 was written as Latin-1 by older tools.
QString fieldText(const QByteArray &field)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(field);
    return utf8.hasError() ? QString::fromLatin1(field) : text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Name, address, comment and the trust-signature domain, separated by NUL bytes.
    QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    while (parts.size() < 4)
        parts.append(QByteArray());
    const QByteArray &name = parts[0], &email = parts[1], &comment = parts[2];
    const QString domain = QString::fromUtf8(parts[3]);

    QByteArray id = name;
    if (!comment.isEmpty())
        id += " (" + comment + ')';
    if (!email.isEmpty())
        id += " <" + email + '>';

    Vemo::Test::KeyArena arena;
    {
        auto builder = arena.key();
        builder.fingerprint("0123456789ABCDEF0123456789ABCDEF01234567").protocol(GpgME::OpenPGP);
        builder.subkey().capabilities("sc");
        auto uid = builder.userID(id.constData());
        uid.name(name.constData()).email(email.constData()).comment(comment.constData());
        const QByteArray scope = (QStringLiteral("<[^>]+[@.]") + escapedDomain(domain) + QStringLiteral(">$")).toUtf8();
        uid.signature("FEDCBA9876543210").record()->trust_scope = arena.string(scope.constData());
        const GpgME::Key key = builder.key();
        const GpgME::UserID userID = key.userID(0);

        const QString pretty = Vemo::Formatting::prettyUserID(userID);
        // A user ID shown whole is decoded as one text: Latin-1 when any of it is not UTF-8.
        for (const QByteArray &field : {name, comment})
            check(field.isEmpty() || pretty.contains(fieldText(field)) || pretty.contains(QString::fromLatin1(field)));
        // The address shows as its bare form; one that does not read as an address is left out.
        QString displayName, address, addressComment;
        if (TvEmailAddress::splitAddress(fieldText(email), displayName, address, addressComment)
            == TvEmailAddress::AddressOk)
            check(pretty.contains(address) || pretty.contains(QString::fromLatin1(email)));
        check(!name.isEmpty() || !email.isEmpty() || !comment.isEmpty() || pretty.isEmpty());

        const QString toolTip = Vemo::Formatting::toolTip(key, Vemo::Formatting::UserIDs);
        check(toolTip.contains(pretty.toHtmlEscaped()));
        const QString link = Vemo::Formatting::formatKeyLink(key);
        check(link.contains(Vemo::Formatting::prettyName(userID).toHtmlEscaped()));

        const GpgME::UserID::Signature signature = userID.signature(0);
        check(Vemo::Formatting::trustSignatureDomain(signature) == domain);
        // A scope in no known form is shown as it is.
        uid.signature("FEDCBA9876543210").record()->trust_scope = arena.string(parts[3].constData());
        const QString raw = QString::fromUtf8(parts[3].constData());
        const QString shown = Vemo::Formatting::trustSignatureDomain(key.userID(0).signature(1));
        check(shown == raw || (raw.startsWith(QStringLiteral("<[^>]+[@.]")) && raw.endsWith(QStringLiteral(">$"))));
    }
    return 0;
}
