/*
 * Translates the library's user-visible strings through gettext and fills in their numbered
 * arguments. A TvLocalizedString stores the untranslated context, singular and plural. Each subs()
 * call returns a copy with one more argument. Nothing is looked up until toString(), which
 * translates, substitutes %1 to %99 and, for markup strings, turns a small set of semantic tags
 * into HTML or plain text. The gettext domain is bound once per process, to a locale folder found
 * next to the loaded library, and the first numeric argument chooses the plural form.
 */
#include <Vemo/platform/tvlocalizedstring.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>

#include <dlfcn.h>
#include <libintl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <type_traits>

namespace {

// The array also serves dladdr: since it is data inside the library, its address identifies the
// library's own file.
constexpr char translationDomain[] = "libvemora6";

// The catalogues are installed beside the library, in the locale folder of its prefix. The prefix
// is the one the library is installed in, which `cmake --install --prefix` may choose after the
// build: so the folder is found from the library's own file. The folder fixed at build time serves
// when that file cannot be named, when the prefix has no locale folder (a library run from its
// build tree) and when the locale folder was given as an absolute path.
QByteArray localeFolder()
{
    const QByteArray fromLibraryFolder(TVF6_LOCALE_DIR_FROM_LIBDIR);
    Dl_info info {};
    if (!fromLibraryFolder.isEmpty() && dladdr(translationDomain, &info) && info.dli_fname && *info.dli_fname) {
        const QString libraryFolder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
        const QString folder = QDir::cleanPath(libraryFolder + QLatin1Char('/') + QFile::decodeName(fromLibraryFolder));
        if (QFileInfo(folder).isDir()) {
            return QFile::encodeName(folder);
        }
    }
    return QByteArray(TVF6_LOCALE_DIR);
}

void bindDomainOnce()
{
    // call_once binds the domain exactly once, even when the first lookups come from several
    // threads at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        bindtextdomain(translationDomain, localeFolder().constData());
        bind_textdomain_codeset(translationDomain, "UTF-8");
    });
}

QByteArray contextKey(const char *context, const char *text)
{
    // This follows gettext's convention for a message with context: the context, byte 0x04, then
    // the text, which is how catalogue entries with msgctxt are keyed.
    QByteArray key(context);
    key += '\004';
    key += text;
    return key;
}

bool hasContext(const char *context)
{
    return context && *context;
}

QString lookup(const char *context, const char *text)
{
    // An empty msgid would return the catalogue's header.
    if (!text || !*text) {
        return QString();
    }
    bindDomainOnce();
    if (!hasContext(context)) {
        return QString::fromUtf8(dgettext(translationDomain, text));
    }
    const QByteArray key = contextKey(context, text);
    const char *result = dgettext(translationDomain, key.constData());
    // When the catalogue has no entry, dgettext returns its argument, so the key would come back
    // with the context glued on; the bare untranslated text is returned instead. strcmp also
    // catches an equal copy of the key.
    if (result == key.constData() || std::strcmp(result, key.constData()) == 0) {
        return QString::fromUtf8(text);
    }
    return QString::fromUtf8(result);
}

QString lookupPlural(const char *context, const char *singular, const char *plural, unsigned long n)
{
    if (!singular || !*singular) {
        return QString();
    }
    // A null plural falls back to the singular, so both forms read the same when there is no
    // translation.
    if (!plural) {
        plural = singular;
    }
    bindDomainOnce();
    if (!hasContext(context)) {
        return QString::fromUtf8(dngettext(translationDomain, singular, plural, n));
    }
    const QByteArray key = contextKey(context, singular);
    const char *result = dngettext(translationDomain, key.constData(), plural, n);
    // Without an entry, dngettext returns the key for n == 1 and the plural otherwise. Only the
    // key needs catching, since the plural carries no context.
    if (result == key.constData() || std::strcmp(result, key.constData()) == 0) {
        return QString::fromUtf8(singular);
    }
    return QString::fromUtf8(result);
}

// Each argument has two forms: a markup string's output needs HTML-escaped text, while a plain
// string takes the text as it is.
struct Argument
{
    QString plain;
    // The form inserted into a markup text: escaped text, or markup of a markup argument.
    QString markup;
};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString substitute(const QString &text, const QList<Argument> &arguments, bool markup)
{
    QString out;
    out.reserve(text.size() + 16 * arguments.size());
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = text.at(i);
        // A placeholder is "%" followed by one or two ASCII digits, the first not 0; "%0" and a
        // lone "%" stay as text. With two arguments, "%12" reads as number 12, which is more than
        // exist, so it is copied unchanged. "%2x" becomes the second argument followed by x.
        if (c == u'%' && i + 1 < length && isAsciiDigit(text.at(i + 1)) && text.at(i + 1) != u'0') {
            int number = text.at(i + 1).unicode() - u'0';
            qsizetype end = i + 2;
            // At most two digits are read, so "%123" is argument 12 followed by 3.
            if (end < length && isAsciiDigit(text.at(end))) {
                number = number * 10 + (text.at(end).unicode() - u'0');
                ++end;
            }
            if (number <= arguments.size()) {
                const Argument &argument = arguments.at(number - 1);
                out += markup ? argument.markup : argument.plain;
            } else {
                out += QStringView(text).mid(i, end - i);
            }
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&')) {
        return text.toString();
    }
    // Only these five XML entities are decoded; any other "&" sequence, a numeric reference for
    // instance, stays as written.
    static const struct
    {
        const char16_t *entity;
        char16_t character;
    } entities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text.at(i) == u'&') {
            for (const auto &e : entities) {
                const QStringView entity(e.entity);
                if (text.mid(i).startsWith(entity)) {
                    out += QChar(e.character);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text.at(i);
            ++i;
        }
    }
    return out;
}

enum class Tag {
    Placeholder,
    Para,
    List,
    Item,
    Nl,
    Warning,
};

struct ParsedTag
{
    Tag tag;
    bool closing = false;
    qsizetype length = 0;
};

// Recognises one of the semantic tags at position i ("<name>", "</name>", "<name/>", attributes
// ignored); anything else is ordinary text.
std::optional<ParsedTag> parseTag(const QString &text, qsizetype i)
{
    static const struct
    {
        const char16_t *name;
        Tag tag;
    } known[] = {{u"placeholder", Tag::Placeholder}, {u"para", Tag::Para}, {u"list", Tag::List}, {u"item", Tag::Item},
        {u"nl", Tag::Nl}, {u"warning", Tag::Warning}};
    qsizetype pos = i + 1;
    bool closing = false;
    if (pos < text.size() && text.at(pos) == u'/') {
        closing = true;
        ++pos;
    }
    const qsizetype nameStart = pos;
    // Only ASCII letters form a name.
    while (pos < text.size() && text.at(pos).isLetter() && text.at(pos).unicode() < 128) {
        ++pos;
    }
    const QStringView name = QStringView(text).mid(nameStart, pos - nameStart);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // The name must end at ">", "/", a blank or the end of the text, so "<item2>" is not taken as
    // an item tag.
    if (pos < text.size() && text.at(pos) != u'>' && text.at(pos) != u'/' && !text.at(pos).isSpace()) {
        return std::nullopt;
    }
    const qsizetype close = text.indexOf(u'>', pos);
    if (close < 0) {
        return std::nullopt;
    }
    // A "<" before the closing ">" means the current "<" is plain text. In "x<y <para>", the first
    // "<" is not read as a tag running to the later ">".
    const qsizetype nextOpen = text.indexOf(u'<', pos);
    if (nextOpen >= 0 && nextOpen < close) {
        return std::nullopt;
    }
    for (const auto &k : known) {
        if (name == QStringView(k.name)) {
            // length runs through the ">", attributes included, so the caller skips the whole tag
            // in one step.
            return ParsedTag {k.tag, closing, close + 1 - i};
        }
    }
    // Unknown names give nothing and the caller copies them as text, so a tag like <b> reaches
    // rich output unchanged.
    return std::nullopt;
}

QString warningLabel()
{
    return lookup("@info", "Warning:");
}

// Replaces each recognised tag with HTML and copies every other character as it stands.
QString renderRich(const QString &text)
{
    QString out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u'<') {
            if (const auto tag = parseTag(text, i)) {
                switch (tag->tag) {
                case Tag::Placeholder:
                    // A placeholder shows as italics between angle brackets; the brackets are
                    // written as entities so they are not read as HTML.
                    out += tag->closing ? QStringLiteral("&gt;</i>") : QStringLiteral("<i>&lt;");
                    break;
                case Tag::Para:
                    out += tag->closing ? QStringLiteral("</p>") : QStringLiteral("<p>");
                    break;
                case Tag::List:
                    out += tag->closing ? QStringLiteral("</ul>") : QStringLiteral("<ul>");
                    break;
                case Tag::Item:
                    out += tag->closing ? QStringLiteral("</li>") : QStringLiteral("<li>");
                    break;
                case Tag::Nl:
                    out += QStringLiteral("<br/>");
                    break;
                case Tag::Warning:
                    // The warning tag only adds a bold translated label in front of its content;
                    // its closing tag adds nothing.
                    if (!tag->closing) {
                        out += QStringLiteral("<b>") + warningLabel().toHtmlEscaped() + QStringLiteral("</b> ");
                    }
                    break;
                }
                i += tag->length;
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

// Collects plain output. Block tags become line-break requests that are written only when more
// visible text follows. As a result, trailing blocks add no blank lines, and back-to-back requests
// merge instead of adding up.
class PlainWriter
{
public:
    // Asks for at least this many line breaks before the next visible text.
    void breakLines(int count) { pending = std::max(pending, count); }

    void text(QStringView t)
    {
        if (t.isEmpty()) {
            return;
        }
        if (pending > 0) {
            // Blanks between blocks are layout of the source, not content.
            t = t.trimmed().isEmpty() ? QStringView() : t;
            // Leading blanks of the text that opens a new block are removed as well.
            while (!t.isEmpty() && t.front().isSpace()) {
                t = t.mid(1);
            }
            if (t.isEmpty()) {
                return;
            }
            flush();
        }
        out += decodeEntities(t);
    }

    void raw(const QString &t)
    {
        flush();
        out += t;
    }

    void newLine()
    {
        // An explicit line break cancels pending block breaks and writes exactly one newline at
        // once.
        pending = 0;
        out += u'\n';
    }

    QString result() const { return out; }

private:
    void flush()
    {
        // At the very start nothing is written, so a leading block adds no blank lines. Trailing
        // blanks are cut and only the missing newlines are added: after one newline already
        // written, a pending 2 adds one more.
        if (pending > 0 && !out.isEmpty()) {
            while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\t')) {
                out.chop(1);
            }
            int present = 0;
            for (qsizetype k = out.size() - 1; k >= 0 && out.at(k) == u'\n'; --k) {
                ++present;
            }
            if (pending > present) {
                out += QString(pending - present, u'\n');
            }
        }
        pending = 0;
    }

    QString out;
    int pending = 0;
};

// Text between tags goes to the writer in runs that end at each recognised tag, and then the tag's
// effect is applied. "<para>A</para><para>B</para>" gives "A", then the break requests merge to 2,
// and the result is "A\n\nB".
QString renderPlain(const QString &text)
{
    PlainWriter writer;
    qsizetype i = 0;
    qsizetype textStart = 0;
    while (i < text.size()) {
        if (text.at(i) == u'<') {
            if (const auto tag = parseTag(text, i)) {
                writer.text(QStringView(text).mid(textStart, i - textStart));
                switch (tag->tag) {
                case Tag::Placeholder:
                    if (tag->closing) {
                        writer.raw(QStringLiteral(">"));
                    } else {
                        writer.raw(QStringLiteral("<"));
                    }
                    break;
                case Tag::Para:
                case Tag::List:
                    writer.breakLines(2);
                    break;
                // Both the opening and the closing item tag ask for a new line; only the opening
                // one adds a bullet, and raw writes the pending break first.
                case Tag::Item:
                    writer.breakLines(1);
                    if (!tag->closing) {
                        writer.raw(QStringLiteral("• "));
                    }
                    break;
                case Tag::Nl:
                    writer.newLine();
                    break;
                case Tag::Warning:
                    if (!tag->closing) {
                        writer.raw(warningLabel() + u' ');
                    }
                    break;
                }
                i += tag->length;
                textStart = i;
                continue;
            }
        }
        ++i;
    }
    // The text after the last tag is written here; a pending break with nothing after it is
    // dropped.
    writer.text(QStringView(text).mid(textStart));
    return writer.result();
}

} // namespace

class TvLocalizedString::Private
{
public:
    Private() = default;
    // Null pointers stay null arrays, distinct from empty ones, and hasPlural records whether a
    // plural was given at all.
    Private(const char *context_, const char *singular_, const char *plural_, bool markup_)
        : context(context_ ? QByteArray(context_) : QByteArray())
        , singular(singular_ ? QByteArray(singular_) : QByteArray())
        , plural(plural_ ? QByteArray(plural_) : QByteArray())
        , hasPlural(plural_ != nullptr)
        , markup(markup_)
    { }

    QByteArray context;
    QByteArray singular;
    QByteArray plural;
    bool hasPlural = false;
    bool markup = false;
    QList<Argument> arguments;
    // Chooses the plural form; taken from the first argument when it is a number.
    std::optional<unsigned long> number;

    // Turns a null array back into a null pointer, so the lookup sees the same nulls that the
    // constructor received.
    static const char *nullable(const QByteArray &a) { return a.isNull() ? nullptr : a.constData(); }

    QString translatedText() const
    {
        if (!hasPlural) {
            return lookup(nullable(context), nullable(singular));
        }
        // Without a number the plural form is the better guess.
        return lookupPlural(nullable(context), nullable(singular), nullable(plural), number.value_or(2));
    }

    // Arguments are inserted in their markup form before the tags are rendered. An escaped
    // argument's "<" therefore never forms a tag, and in plain output decodeEntities turns it back
    // into a character.
    QString markupSource() const { return substitute(translatedText(), arguments, true); }

    // Only the first argument can set number, and only when it is a number. A text as first
    // argument leaves number empty, and later numbers do not change that.
    void addNumber(const QString &text, std::optional<unsigned long> n)
    {
        if (arguments.isEmpty()) {
            number = n;
        }
        arguments.append(Argument {text, text});
    }
};

namespace {

template<typename T>
std::optional<unsigned long> pluralNumber(T n)
{
    // -1 gives 2 and -5 gives 5.
    if constexpr (std::is_signed_v<T>) {
        if (n < 0) {
            // Only exactly 1 is singular; other negatives take the form of their magnitude (-n
            // would overflow for the smallest value, which is plural anyway).
            if (n == -1) {
                return 2ul;
            }
            if (n == std::numeric_limits<T>::min()) {
                return std::numeric_limits<unsigned long>::max();
            }
            n = -n;
        }
    }
    // Values above the unsigned long range are clamped to its maximum.
    if (static_cast<unsigned long long>(n) > std::numeric_limits<unsigned long>::max()) {
        return std::numeric_limits<unsigned long>::max();
    }
    return static_cast<unsigned long>(n);
}

std::optional<unsigned long> pluralNumber(double n)
{
    const double a = std::fabs(n);
    // NaN and -1.0 read as plural. Whole magnitudes below the bound convert directly: 1.0 gives 1
    // and 3.0 gives 3, while 2.5 gives 2 through the fallback below.
    if (std::isnan(a) || n == -1.0) {
        return 2ul;
    }
    if (a == std::floor(a) && a < 4294967295.0) {
        return static_cast<unsigned long>(a);
    }
    // Fractions and huge values read as plural.
    return 2ul;
}

} // namespace

TvLocalizedString::TvLocalizedString() : d(std::make_unique<Private>()) { }

TvLocalizedString::TvLocalizedString(std::unique_ptr<Private> dd) : d(std::move(dd)) { }

// Copying from a moved-from string gives an empty Private, so the copy always has data; each subs
// writes through copy.d and relies on this.
TvLocalizedString::TvLocalizedString(const TvLocalizedString &other)
    : d(std::make_unique<Private>(other.d ? *other.d : Private()))
{ }

TvLocalizedString::TvLocalizedString(TvLocalizedString &&other) noexcept = default;

TvLocalizedString &TvLocalizedString::operator=(const TvLocalizedString &other)
{
    if (this != &other) {
        d = std::make_unique<Private>(other.d ? *other.d : Private());
    }
    return *this;
}

TvLocalizedString &TvLocalizedString::operator=(TvLocalizedString &&other) noexcept = default;

TvLocalizedString::~TvLocalizedString() = default;

bool TvLocalizedString::isEmpty() const
{
    // A moved-from string, or one made from a null or empty text, counts as empty.
    return !d || d->singular.isEmpty();
}

TvLocalizedString TvLocalizedString::subs(const QString &argument) const
{
    TvLocalizedString copy(*this);
    // Text arguments are escaped for the markup form, so a "<" in a file name shows as itself in
    // rich output.
    copy.d->arguments.append(Argument {argument, argument.toHtmlEscaped()});
    return copy;
}

TvLocalizedString TvLocalizedString::subs(const char *utf8Argument) const
{
    return subs(QString::fromUtf8(utf8Argument));
}

TvLocalizedString TvLocalizedString::subs(int argument) const
{
    TvLocalizedString copy(*this);
    copy.d->addNumber(QString::number(argument), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(unsigned int argument) const
{
    TvLocalizedString copy(*this);
    copy.d->addNumber(QString::number(argument), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(long argument) const
{
    TvLocalizedString copy(*this);
    copy.d->addNumber(QString::number(argument), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(unsigned long argument) const
{
    TvLocalizedString copy(*this);
    copy.d->addNumber(QString::number(argument), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(long long argument) const
{
    TvLocalizedString copy(*this);
    copy.d->addNumber(QString::number(argument), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(unsigned long long argument) const
{
    TvLocalizedString copy(*this);
    copy.d->addNumber(QString::number(argument), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(double argument) const
{
    TvLocalizedString copy(*this);
    // FloatingPointShortest writes the fewest digits that read back as the same double, so 0.1
    // shows as 0.1.
    copy.d->addNumber(QString::number(argument, 'g', QLocale::FloatingPointShortest), pluralNumber(argument));
    return copy;
}

TvLocalizedString TvLocalizedString::subs(const TvLocalizedString &argument) const
{
    TvLocalizedString copy(*this);
    // plain is the argument's own default rendering, which is HTML for a markup argument. The
    // markup form of a markup argument is its unrendered source, so the outer string renders those
    // tags only once.
    const QString plain = argument.toString();
    const bool isMarkup = argument.d && argument.d->markup;
    copy.d->arguments.append(Argument {plain, isMarkup ? argument.d->markupSource() : plain.toHtmlEscaped()});
    return copy;
}

QString TvLocalizedString::toString() const
{
    return toString(RichText);
}

QString TvLocalizedString::toString(Format format) const
{
    if (!d) {
        return QString();
    }
    // A non-markup string is only substituted; any tags in it stay as written in both formats.
    if (!d->markup) {
        return substitute(d->translatedText(), d->arguments, false);
    }
    const QString source = d->markupSource();
    return format == RichText ? renderRich(source) : renderPlain(source);
}

QString TvLocalizedString::translate(const char *context, const char *text)
{
    // A single lookup: no arguments are substituted and no tags are rendered.
    return lookup(context, text);
}

TvLocalizedString tvki18n(const char *text)
{
    // The factories only copy the texts; translation waits for toString, so the language in force
    // at that call is the one used.
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(nullptr, text, nullptr, false));
}

TvLocalizedString tvki18nc(const char *context, const char *text)
{
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(context, text, nullptr, false));
}

TvLocalizedString tvki18np(const char *singular, const char *plural)
{
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(nullptr, singular, plural, false));
}

TvLocalizedString tvki18ncp(const char *context, const char *singular, const char *plural)
{
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(context, singular, plural, false));
}

TvLocalizedString tvkxi18n(const char *text)
{
    // The x variants set markup, so toString renders the semantic tags.
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(nullptr, text, nullptr, true));
}

TvLocalizedString tvkxi18nc(const char *context, const char *text)
{
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(context, text, nullptr, true));
}

TvLocalizedString tvkxi18np(const char *singular, const char *plural)
{
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(nullptr, singular, plural, true));
}

TvLocalizedString tvkxi18ncp(const char *context, const char *singular, const char *plural)
{
    return TvLocalizedString(std::make_unique<TvLocalizedString::Private>(context, singular, plural, true));
}

QString TvI18nNoop::translated() const
{
    // Looks up the stored text with its context when called; no arguments or tags are processed.
    return lookup(context, text);
}
