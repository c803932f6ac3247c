/*
 * Data-driven QTest cases check what TvLocalizedString and its tvi18n/tvki18n helpers produce when
 * no translation applies, so each result is the source text with its arguments filled in. Each
 * _data slot renders the strings while it builds its table, next to the expected text, and the
 * matching test slot only fetches and compares the pair. The rows cover single-pass %N
 * substitution, plural choice by a numeric first argument, context and deferred (noop) lookups,
 * the markup renderer in its plain and rich forms, and the value semantics of copies and moves.
 */
#include <Vemo/platform/tvlocalizedstring.h>

#include <QTest>

#include <limits>

// No catalogue of "libvemora6" is installed in the test environment, so every text comes back in
// its source form with its arguments filled in.
class LocalizedStringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void substitution_data();
    void substitution();
    void plural_data();
    void plural();
    void contextAndDeferred_data();
    void contextAndDeferred();
    void markup_data();
    void markup();
    void copiesAreIndependent();
};

// Every row holds a finished string, so a substitution fault shows up as a mismatch in the named
// row rather than as a crash in the comparing slot.
void LocalizedStringTest::substitution_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // Numbering is absolute: %2 always takes the second argument, wherever it appears in the text.
    QTest::newRow("absolute numbering, out of order")
        << tvi18n("%2 before %1", "one", "two") << QStringLiteral("two before one");
    QTest::newRow("argument used twice") << tvi18n("%1, %1 and %2", "a", "b") << QStringLiteral("a, a and b");
    // %1 appears nowhere in the text, yet "Group" and "compliant" still go to %2 and %3. Slots
    // follow the argument list, not the order in which placeholders are used.
    QTest::newRow("gap: %1 unused") << tvi18n("%2 (1 key, %3)", "1", "Group", "compliant")
                                    << QStringLiteral("Group (1 key, compliant)");
    QTest::newRow("gap: only %2") << tvi18n("This certificate expires today (%2).", "x", "Alice")
                                  << QStringLiteral("This certificate expires today (Alice).");
    // An argument that has no placeholder is dropped without trace or warning.
    QTest::newRow("gap: no placeholder") << tvi18n("expires tomorrow.", 1) << QStringLiteral("expires tomorrow.");
    // Substitution makes one pass over the source text. The %2 that arrives inside argument 1 is
    // copied literally and is never replaced by "Z".
    QTest::newRow("one pass: argument holding %2") << tvi18n("%1 and %2", "x%2y", "Z") << QStringLiteral("x%2y and Z");
    QTest::newRow("one pass: argument holding %1") << tvi18n("<%1>", "%1%1") << QStringLiteral("<%1%1>");
    QTest::newRow("no escaping: html argument")
        << tvi18n("Signed by %1", "<b>x</b>") << QStringLiteral("Signed by <b>x</b>");
    QTest::newRow("no escaping: html text") << tvi18n("<b>%1</b> (Key ID 0x%2)", "Alice & Bob", "1234ABCD")
                                            << QStringLiteral("<b>Alice & Bob</b> (Key ID 0x1234ABCD)");
    QTest::newRow("no markup processing in plain texts")
        << tvi18n("<placeholder>none</placeholder>") << QStringLiteral("<placeholder>none</placeholder>");
    // Only a percent sign followed by a digit from 1 to 9 starts a placeholder. Other percent
    // signs pass through unchanged.
    QTest::newRow("percent without digit") << tvi18n("100% sure, %a, 50%", "x") << QStringLiteral("100% sure, %a, 50%");
    // Numbering starts at 1, so %0 is plain text.
    QTest::newRow("percent zero is no placeholder") << tvi18n("%0 and %1", "x") << QStringLiteral("%0 and x");
    // A placeholder beyond the supplied arguments stays verbatim instead of becoming empty.
    QTest::newRow("missing argument stays") << tvi18n("%1 and %3", "x") << QStringLiteral("x and %3");
    QTest::newRow("no arguments at all") << tvi18n("MMMM d, yyyy %1") << QStringLiteral("MMMM d, yyyy %1");
    // Digits are read greedily. With ten arguments, "%10" is the tenth argument, so "%10-%1"
    // becomes "ten-1" and not "1" followed by "0".
    QTest::newRow("two-digit placeholder")
        << tvi18n("%10-%1", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten") << QStringLiteral("ten-1");
    // With only one argument, %12 stays whole. It does not fall back to %1 followed by a literal
    // "2".
    QTest::newRow("two-digit placeholder without argument") << tvi18n("%12", "x") << QStringLiteral("%12");
    // Integers are written without locale group separators, so 1234567 stays "1234567" and not
    // "1,234,567".
    QTest::newRow("numbers: no group separators")
        << tvi18n("%1 %2 %3", 1234, -7, 1234567u) << QStringLiteral("1234 -7 1234567");
    QTest::newRow("numbers: 64-bit extremes")
        << tvi18n("%1 %2", std::numeric_limits<long long>::min(), std::numeric_limits<unsigned long long>::max())
        << QStringLiteral("-9223372036854775808 18446744073709551615");
    QTest::newRow("numbers: long, size_t, short")
        << tvi18n("%1 %2 %3", 40000L, std::size_t(5), short(-3)) << QStringLiteral("40000 5 -3");
    // Doubles use their shortest exact form, so 3.0 becomes "3" and 1234.25 keeps its two
    // decimals.
    QTest::newRow("numbers: double") << tvi18n("%1 %2 %3", 0.5, 1234.25, 3.0) << QStringLiteral("0.5 1234.25 3");
    // A const char* argument is decoded as UTF-8. The two bytes become the single character the
    // expected string builds with QChar(0xfc).
    QTest::newRow("utf-8 argument") << tvi18n("Owner: %1", "J\xc3\xbcrgen")
                                    << QString(QStringLiteral("Owner: J") + QChar(0xfc) + QStringLiteral("rgen"));
    QTest::newRow("QString argument") << tvi18n("[%1]", QStringLiteral("q")) << QStringLiteral("[q]");
    // A localized-string argument is rendered before it is inserted. tvki18n("%1 keys").subs(3)
    // becomes "3 keys" and then fills %2 of the outer text.
    QTest::newRow("localized string argument")
        << tvi18n("%1: %2", tvki18nc("@label", "Name"), tvki18n("%1 keys").subs(3)) << QStringLiteral("Name: 3 keys");
    // Each subs call fills the next argument slot in order. toString renders only once all
    // arguments are given.
    QTest::newRow("builder form") << tvki18nc("@info", "%1 of %2").subs(1).subs("two").toString()
                                  << QStringLiteral("1 of two");
}

void LocalizedStringTest::substitution()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// In the tvi18np forms the count is the first argument, and it also fills %1 of whichever form is
// chosen.
void LocalizedStringTest::plural_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // Only a count equal to exactly 1 selects the singular form. 0, -1 and 2 all select the
    // plural, as the next rows show.
    QTest::newRow("one") << tvi18np("1 key", "%1 keys", 1) << QStringLiteral("1 key");
    QTest::newRow("two") << tvi18np("1 key", "%1 keys", 2) << QStringLiteral("2 keys");
    QTest::newRow("zero is plural") << tvi18np("1 key", "%1 keys", 0) << QStringLiteral("0 keys");
    QTest::newRow("minus one is plural") << tvi18np("1 key", "%1 keys", -1) << QStringLiteral("-1 keys");
    QTest::newRow("large") << tvi18np("1 key", "%1 keys", 1234567890123LL) << QStringLiteral("1234567890123 keys");
    // A double counts as one only when it equals 1.0. A value of 1.5 picks the plural and is
    // printed as "1.5".
    QTest::newRow("one as double") << tvi18np("1 key", "%1 keys", 1.0) << QStringLiteral("1 key");
    QTest::newRow("fraction is plural") << tvi18np("1 key", "%1 keys", 1.5) << QStringLiteral("1.5 keys");
    QTest::newRow("unsigned") << tvi18np("1 key", "%1 keys", 1u) << QStringLiteral("1 key");
    QTest::newRow("context, singular") << tvi18ncp("@info", "expires tomorrow.", "expires in %1 days.", 1)
                                       << QStringLiteral("expires tomorrow.");
    QTest::newRow("context, plural") << tvi18ncp("@info", "expires tomorrow.", "expires in %1 days.", 14)
                                     << QStringLiteral("expires in 14 days.");
    // The singular form need not contain %1. The count still takes argument slot 1, so "G" and
    // "ok" fill %2 and %3 in both forms.
    QTest::newRow("more arguments, gap in singular")
        << tvi18np("%2 (1 key, %3)", "%2 (%1 keys, %3)", 1, "G", "ok") << QStringLiteral("G (1 key, ok)");
    QTest::newRow("more arguments, plural")
        << tvi18np("%2 (1 key, %3)", "%2 (%1 keys, %3)", 5, "G", "ok") << QStringLiteral("G (5 keys, ok)");
    // With no count supplied, toString falls back to the plural form and leaves %1 unfilled.
    QTest::newRow("builder without number uses plural")
        << tvki18np("1 key", "%1 keys").toString() << QStringLiteral("%1 keys");
    // If the first subs is text rather than a number, there is no count, so the plural form is
    // used and "one" fills %1.
    QTest::newRow("first argument text: plural")
        << tvki18np("1 of %2", "%1 of %2").subs("one").subs(2).toString() << QStringLiteral("one of 2");
}

void LocalizedStringTest::plural()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

namespace {
// The noop helpers are constexpr, so a static label table can be built at compile time and looked
// up only when translated() runs.
constexpr TvI18nNoop labels[] = {tvI18ncNoop("@label", "Signing"), tvI18nNoop("Encryption")};
}

void LocalizedStringTest::contextAndDeferred_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("context gives the source text")
        << tvi18nc("@title:window", "Key Selection") << QStringLiteral("Key Selection");
    QTest::newRow("free-text context") << tvi18nc("name of a filter", "My Certificates")
                                       << QStringLiteral("My Certificates");
    QTest::newRow("markup with context") << tvxi18nc("@info", "Key %1", "A") << QStringLiteral("Key A");
    // translate() looks up a context and text at call time and returns a finished QString without
    // a builder.
    QTest::newRow("translate at call time")
        << TvLocalizedString::translate("@action:button", "Close") << QStringLiteral("Close");
    // A null context is accepted and behaves like a text without context.
    QTest::newRow("translate without context")
        << TvLocalizedString::translate(nullptr, "Close") << QStringLiteral("Close");
    QTest::newRow("deferred label with context") << labels[0].translated() << QStringLiteral("Signing");
    QTest::newRow("deferred label without context") << labels[1].translated() << QStringLiteral("Encryption");
    // An empty source text renders as an empty string. It is not looked up in any catalogue.
    QTest::newRow("empty text") << tvi18n("") << QString();
    QTest::newRow("default-constructed") << TvLocalizedString().toString() << QString();
}

void LocalizedStringTest::contextAndDeferred()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// Each row renders one source in both formats, so plain and rich output are checked against the
// same input.
void LocalizedStringTest::markup_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("expectedPlain");
    QTest::addColumn<QString>("rich");
    QTest::addColumn<QString>("expectedRich");

    // The lambda renders s twice, once as PlainText and once as RichText, so a row states one
    // source and its two expected results.
    const auto row = [](const char *name, const TvLocalizedString &s, const QString &plain, const QString &rich) {
        QTest::newRow(name) << s.toString(TvLocalizedString::PlainText) << plain
                            << s.toString(TvLocalizedString::RichText) << rich;
    };

    // A placeholder element becomes angle-bracketed text. Rich text escapes those brackets and
    // wraps them in <i>.
    row("placeholder", tvkxi18nc("@item:inlistbox", "<placeholder>none</placeholder>"), QStringLiteral("<none>"),
        QStringLiteral("<i>&lt;none&gt;</i>"));
    row("placeholder in text", tvkxi18n("Key: <placeholder>unknown</placeholder>"), QStringLiteral("Key: <unknown>"),
        QStringLiteral("Key: <i>&lt;unknown&gt;</i>"));
    row("paragraphs", tvkxi18n("<para>First.</para><para>Second.</para>"), QStringLiteral("First.\n\nSecond."),
        QStringLiteral("<p>First.</p><p>Second.</p>"));
    // Whitespace between block elements is dropped in plain text, where blocks are joined by one
    // blank line. Rich text keeps it as written.
    row("source layout between blocks", tvkxi18n("<para>First.</para>\n  <para>Second.</para>"),
        QStringLiteral("First.\n\nSecond."), QStringLiteral("<p>First.</p>\n  <p>Second.</p>"));
    // List items become bullet lines in plain text, set off from the paragraph before them by a
    // blank line, and become <ul>/<li> in rich text.
    row("list", tvkxi18n("<para>Readers:</para><list><item>one</item><item>two</item></list>"),
        QStringLiteral("Readers:\n\n• one\n• two"), QStringLiteral("<p>Readers:</p><ul><li>one</li><li>two</li></ul>"));
    row("text after list", tvkxi18n("<list><item>a</item></list>Done."), QStringLiteral("• a\n\nDone."),
        QStringLiteral("<ul><li>a</li></ul>Done."));
    row("line break", tvkxi18n("a<nl/>b"), QStringLiteral("a\nb"), QStringLiteral("a<br/>b"));
    row("warning", tvkxi18n("Saved.<nl/><warning>Restart needed.</warning>"),
        QStringLiteral("Saved.\nWarning: Restart needed."),
        QStringLiteral("Saved.<br/><b>Warning:</b> Restart needed."));
    // Arguments are substituted before rendering, so each %N lands inside its paragraph and both
    // outputs keep the block structure.
    row("argument substituted before rendering", tvkxi18n("<para>%1</para><para>%2</para>").subs("a").subs(2),
        QStringLiteral("a\n\n2"), QStringLiteral("<p>a</p><p>2</p>"));
    // A plain-text argument is escaped for rich output but appears literally in plain output. Its
    // angle brackets and ampersand never become markup.
    row("text argument is shown as written", tvkxi18n("<para>%1</para>").subs("Alice <a@example.org> & Co"),
        QStringLiteral("Alice <a@example.org> & Co"), QStringLiteral("<p>Alice &lt;a@example.org&gt; &amp; Co</p>"));
    // Tags that arrive in an argument are not interpreted. They are escaped in rich output like
    // any other text.
    row("tag in argument is not rendered", tvkxi18n("x %1").subs("<placeholder>none</placeholder>"),
        QStringLiteral("x <placeholder>none</placeholder>"),
        QStringLiteral("x &lt;placeholder&gt;none&lt;/placeholder&gt;"));
    // The single-pass rule also holds for markup strings: the "%2" supplied as argument 1 is not
    // replaced by "b".
    row("percent in argument is not substituted", tvkxi18n("%1 %2").subs("%2").subs("b"), QStringLiteral("%2 b"),
        QStringLiteral("%2 b"));
    // A markup argument is rendered together with the outer text, so its placeholder is converted
    // exactly as if it were written inline.
    row("markup argument is rendered with the text",
        tvkxi18n("Label: %1").subs(tvkxi18n("<placeholder>none</placeholder>")), QStringLiteral("Label: <none>"),
        QStringLiteral("Label: <i>&lt;none&gt;</i>"));
    // Tags the renderer does not know pass through unchanged in both formats.
    row("other tags kept", tvkxi18n("<b>bold</b> <a href=\"x\">y</a>"),
        QStringLiteral("<b>bold</b> <a href=\"x\">y</a>"), QStringLiteral("<b>bold</b> <a href=\"x\">y</a>"));
    // Entities are decoded in plain output and kept as written in rich output.
    row("entities", tvkxi18n("a &amp; b &lt;c&gt;"), QStringLiteral("a & b <c>"),
        QStringLiteral("a &amp; b &lt;c&gt;"));
    // A "<" that does not start a complete tag is left alone, even when a tag name follows it.
    row("lone angle bracket", tvkxi18n("a < b <para"), QStringLiteral("a < b <para"), QStringLiteral("a < b <para"));
    row("plural", tvkxi18np("<para>1 key</para>", "<para>%1 keys</para>").subs(3), QStringLiteral("3 keys"),
        QStringLiteral("<p>3 keys</p>"));
    // The tvxi18n convenience form returns the rich-text rendering, so it must equal the RichText
    // column of the builder form.
    row("convenience form is rich text", tvkxi18n("<nl/>"), QStringLiteral("\n"), tvxi18n("<nl/>"));
    // The non-markup builder ignores the requested format and returns the same substituted text
    // for both.
    row("plain variant ignores format", tvki18n("<nl/>%1").subs("<b>"), QStringLiteral("<nl/><b>"),
        QStringLiteral("<nl/><b>"));
}

void LocalizedStringTest::markup()
{
    QFETCH(QString, plain);
    QFETCH(QString, expectedPlain);
    QFETCH(QString, rich);
    QFETCH(QString, expectedRich);
    QCOMPARE(plain, expectedPlain);
    QCOMPARE(rich, expectedRich);
}

// subs returns a new value and leaves its receiver unchanged, so base keeps its unfilled %2 after
// the copy is completed.
void LocalizedStringTest::copiesAreIndependent()
{
    const TvLocalizedString base = tvki18n("%1-%2").subs("a");
    TvLocalizedString copy = base;
    copy = copy.subs("b");
    QCOMPARE(base.toString(), QStringLiteral("a-%2"));
    QCOMPARE(copy.toString(), QStringLiteral("a-b"));

    // The move leaves copy in a moved-from state. The next lines show it can still be assigned and
    // used.
    TvLocalizedString moved = std::move(copy);
    QCOMPARE(moved.toString(), QStringLiteral("a-b"));
    copy = base; // a moved-from value can be assigned again
    QCOMPARE(copy.subs("c").toString(), QStringLiteral("a-c"));
}

// No GUI is needed, so the test runs without a display under a core application.
QTEST_GUILESS_MAIN(LocalizedStringTest)
#include "tst_localizedstring.moc"
