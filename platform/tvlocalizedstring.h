#pragma once

#include <Vemo/tvf6_export.h>

#include <QString>

#include <memory>

// Translated user texts of the domain "libvemora6".
//
// Texts are looked up in the gettext catalogue of the domain (bound to the locale folder of the
// installation); when there is no translation the source text is used. Contexts use the
// "context\004text" key convention. Without a catalogue the English plural rule applies: n == 1
// gives the singular, every other n (0 included) the plural.
//
// How to call:
//   tvi18n("Cannot read %1.", fileName)                      -> QString, plain text
//   tvi18nc("@info:tooltip", "Key ID: %1", keyId)            -> with a context
//   tvi18np("1 key", "%1 keys", n)                           -> plural; n is %1
//   tvi18ncp("@info", "expires tomorrow.", "expires in %1 days.", n)
//   tvxi18nc("@info", "<para>%1</para><nl/><warning>x</warning>", arg) -> markup, rendered as rich text
//   tvki18nc("@label", "Owner: %1").subs(name).toString()    -> build first, render later
//   tvkxi18n("<placeholder>none</placeholder>").toString(TvLocalizedString::PlainText) -> "<none>"
//   TvLocalizedString::translate("@label", "Name")           -> a text translated at call time
//   static constexpr TvI18nNoop labels[] = {tvI18ncNoop("@label", "Name")}; labels[0].translated()
//
// Substitution: %1..%99 is the n-th argument (absolute numbering, up to two digits are read);
// arguments the text does not mention are ignored; a placeholder without an argument stays as it is
// ("%3"); a "%" not followed by a digit 1-9 stays as it is. It is a single pass: inserted text is
// never scanned again. The plain variants neither escape nor interpret text or arguments (arguments
// may be prepared HTML). Numbers are written in plain decimal without group separators ("1234",
// "-7", "0.5"): the texts carry counts, sizes and ids that must read the same in every locale.
//
// Markup variants (tvkxi18n..., tvxi18n...): after substitution the semantic tags are rendered.
//   tag                      rich text                  plain text
//   <placeholder>x</placeholder>  <i>&lt;x&gt;</i>          <x>
//   <para>x</para>           <p>x</p>                   paragraphs separated by a blank line
//   <list><item>x</item>     <ul><li>x</li></ul>        one "• x" per line
//   <nl/>                    <br/>                      a line break
//   <warning>x</warning>     <b>Warning:</b> x          Warning: x
// Other tags are kept as written. In plain text the entities &lt; &gt; &amp; &quot; &apos; are
// decoded. Text arguments are escaped (&, <, >, ") before they go into a markup text, so an argument
// always shows as written; a markup TvLocalizedString argument is inserted as markup.
class TvLocalizedString;

// Plain texts (context may be given, singular/plural chosen by the first argument).
TVF6_EXPORT TvLocalizedString tvki18n(const char *text);
TVF6_EXPORT TvLocalizedString tvki18nc(const char *context, const char *text);
TVF6_EXPORT TvLocalizedString tvki18np(const char *singular, const char *plural);
TVF6_EXPORT TvLocalizedString tvki18ncp(const char *context, const char *singular, const char *plural);

// Markup texts (see the tag table above).
TVF6_EXPORT TvLocalizedString tvkxi18n(const char *text);
TVF6_EXPORT TvLocalizedString tvkxi18nc(const char *context, const char *text);
TVF6_EXPORT TvLocalizedString tvkxi18np(const char *singular, const char *plural);
TVF6_EXPORT TvLocalizedString tvkxi18ncp(const char *context, const char *singular, const char *plural);

class TVF6_EXPORT TvLocalizedString
{
public:
    enum Format {
        PlainText,
        RichText,
    };

    // An empty text: toString() gives an empty string.
    TvLocalizedString();
    TvLocalizedString(const TvLocalizedString &other);
    TvLocalizedString(TvLocalizedString &&other) noexcept;
    TvLocalizedString &operator=(const TvLocalizedString &other);
    TvLocalizedString &operator=(TvLocalizedString &&other) noexcept;
    ~TvLocalizedString();

    bool isEmpty() const;

    // Each call returns a copy with one more argument (the next %n). For plural texts the first
    // argument is the number that chooses the form.
    TvLocalizedString subs(const QString &argument) const;
    TvLocalizedString subs(const char *utf8Argument) const;
    TvLocalizedString subs(int argument) const;
    TvLocalizedString subs(unsigned int argument) const;
    TvLocalizedString subs(long argument) const;
    TvLocalizedString subs(unsigned long argument) const;
    TvLocalizedString subs(long long argument) const;
    TvLocalizedString subs(unsigned long long argument) const;
    TvLocalizedString subs(double argument) const;
    TvLocalizedString subs(const TvLocalizedString &argument) const;

    // Translated and substituted. Markup texts are rendered as rich text; plain texts ignore the
    // format.
    QString toString() const;
    QString toString(Format format) const;

    // The translation of a text at the time of the call, without arguments (context may be null).
    static QString translate(const char *context, const char *text);

private:
    friend TvLocalizedString tvki18n(const char *text);
    friend TvLocalizedString tvki18nc(const char *context, const char *text);
    friend TvLocalizedString tvki18np(const char *singular, const char *plural);
    friend TvLocalizedString tvki18ncp(const char *context, const char *singular, const char *plural);
    friend TvLocalizedString tvkxi18n(const char *text);
    friend TvLocalizedString tvkxi18nc(const char *context, const char *text);
    friend TvLocalizedString tvkxi18np(const char *singular, const char *plural);
    friend TvLocalizedString tvkxi18ncp(const char *context, const char *singular, const char *plural);

    class Private;
    explicit TvLocalizedString(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

namespace TvLocalizedStringDetail {
template<typename... Args>
QString build(TvLocalizedString s, const Args &...args)
{
    ((s = s.subs(args)), ...);
    return s.toString();
}
} // namespace TvLocalizedStringDetail

// Convenience forms returning the finished QString; the markup forms give rich text.
template<typename... Args>
QString tvi18n(const char *text, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvki18n(text), args...);
}

template<typename... Args>
QString tvi18nc(const char *context, const char *text, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvki18nc(context, text), args...);
}

template<typename N, typename... Args>
QString tvi18np(const char *singular, const char *plural, const N &n, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvki18np(singular, plural), n, args...);
}

template<typename N, typename... Args>
QString tvi18ncp(const char *context, const char *singular, const char *plural, const N &n, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvki18ncp(context, singular, plural), n, args...);
}

template<typename... Args>
QString tvxi18n(const char *text, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvkxi18n(text), args...);
}

template<typename... Args>
QString tvxi18nc(const char *context, const char *text, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvkxi18nc(context, text), args...);
}

template<typename N, typename... Args>
QString tvxi18np(const char *singular, const char *plural, const N &n, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvkxi18np(singular, plural), n, args...);
}

template<typename N, typename... Args>
QString tvxi18ncp(const char *context, const char *singular, const char *plural, const N &n, const Args &...args)
{
    return TvLocalizedStringDetail::build(tvkxi18ncp(context, singular, plural), n, args...);
}

// A label kept untranslated in a table and translated when asked for.
struct TVF6_EXPORT TvI18nNoop
{
    const char *context = nullptr;
    const char *text = nullptr;

    QString translated() const;
};

constexpr TvI18nNoop tvI18nNoop(const char *text)
{
    return TvI18nNoop {nullptr, text};
}

constexpr TvI18nNoop tvI18ncNoop(const char *context, const char *text)
{
    return TvI18nNoop {context, text};
}
