// Texts take arguments from key material, file names and engine output: an argument must show as
// written (never read as a placeholder or, in markup texts, as a tag or an entity), and no format
// string may break the substitution.

#include <Vemo/platform/tvlocalizedstring.h>

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isDigit(QChar c, char first)
{
    return c >= QLatin1Char(first) && c <= QLatin1Char('9');
}

// The substitution as the texts are written against it: one pass, %1..%99, a missing argument and
// a "%" without a digit 1-9 stay as they are.
QString substituted(const QString &format, const QStringList &arguments)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size() || !isDigit(format[i + 1], '1')) {
            out += format[i];
            continue;
        }
        qsizetype end = i + 2;
        if (end < format.size() && isDigit(format[end], '0'))
            ++end;
        const int n = format.mid(i + 1, end - i - 1).toInt();
        out += n <= arguments.size() ? arguments[n - 1] : format.mid(i, end - i);
        i = end - 1;
    }
    return out;
}

TvLocalizedString withArguments(TvLocalizedString s, const QStringList &arguments)
{
    for (const QString &argument : arguments)
        s = s.subs(argument);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The format string, then up to three arguments, separated by NUL bytes.
    QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    const QByteArray format = parts.takeFirst();
    QStringList arguments;
    for (const QByteArray &part : std::as_const(parts).first(std::min<qsizetype>(parts.size(), 3)))
        arguments.append(QString::fromUtf8(part));
    const QString formatText = QString::fromUtf8(format);
    // A catalogue answers an empty text with its header, and a format that does not survive
    // decoding is not the text that is looked up.
    if (format.isEmpty() || formatText.toUtf8() != format)
        return 0;

    check(withArguments(tvki18n(format.constData()), arguments).toString() == substituted(formatText, arguments));

    // Any format string renders as markup in both forms.
    const TvLocalizedString markup = withArguments(tvkxi18n(format.constData()), arguments);
    (void)markup.toString(TvLocalizedString::RichText);
    (void)markup.toString(TvLocalizedString::PlainText);

    // An argument alone in a markup text shows as written: escaped in rich text, as it is in plain.
    for (const QString &argument : std::as_const(arguments)) {
        const TvLocalizedString alone = tvkxi18n("%1").subs(argument);
        check(alone.toString(TvLocalizedString::RichText) == argument.toHtmlEscaped());
        check(alone.toString(TvLocalizedString::PlainText) == argument);
        const TvLocalizedString paragraph = tvkxi18n("<para>%1</para>").subs(argument);
        check(paragraph.toString(TvLocalizedString::RichText)
            == QStringLiteral("<p>") + argument.toHtmlEscaped() + QStringLiteral("</p>"));
    }
    return 0;
}
