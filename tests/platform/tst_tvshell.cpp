/*
 * Checks TvShell::splitArgs, which turns a command line into words, against a table of inputs.
 * Each row gives the text, the option flags, the expected word list and the expected error, and
 * splitArgs() compares both the returned list and the error written through the pointer. The rows
 * cover blanks, quoting and backslash rules, failures for unfinished quoting, refusal of shell
 * metacharacters when AbortOnMeta is set, and tilde expansion when TildeExpand is set. Every row
 * that expects an error also expects an empty list. Two further tests cover a home folder
 * containing a blank and a call made without an error pointer.
 */
#include <Vemo/platform/tvshell.h>

#include <QDir>
#include <QTest>

// Registering both flag types lets the data table carry them as columns and lets QFETCH read them
// back.
Q_DECLARE_METATYPE(TvShell::Errors)
Q_DECLARE_METATYPE(TvShell::Options)

class TvShellTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitArgs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TvShell::Options>("flags");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<TvShell::Errors>("error");
        // With none, metacharacters come back as plain words and tildes stay as typed; both is the
        // set most rows use.
        const TvShell::Options none = TvShell::NoOptions;
        const TvShell::Options both = TvShell::TildeExpand | TvShell::AbortOnMeta;
        const auto ok = TvShell::NoError;
        const auto meta = TvShell::FoundMeta;
        const auto quoting = TvShell::BadQuoting;
        // Expected tilde results are built from the running user's home, so the rows hold on any
        // machine.
        const QString home = QDir::homePath();

        QTest::newRow("one word") << QStringLiteral("sha256sum") << both << QStringList {QStringLiteral("sha256sum")}
                                  << ok;
        QTest::newRow("blanks around and between")
            << QStringLiteral("  a \t b  ") << both << QStringList {QStringLiteral("a"), QStringLiteral("b")} << ok;
        // A null string gives no words and no error, not one empty word.
        QTest::newRow("nothing") << QString() << both << QStringList() << ok;
        QTest::newRow("placeholders") << QStringLiteral("sha256sum --tag __files_go_here__ --") << both
                                      << QStringList {QStringLiteral("sha256sum"), QStringLiteral("--tag"),
                                             QStringLiteral("__files_go_here__"), QStringLiteral("--")}
                                      << ok;
        QTest::newRow("quotes and backslash")
            << QStringLiteral("'a b' \"c d\" e\\ f") << both
            << QStringList {QStringLiteral("a b"), QStringLiteral("c d"), QStringLiteral("e f")} << ok;
        // Inside double quotes, a backslash escapes only a quote, a backslash and a dollar; before
        // any other character, such as q, the backslash itself is kept.
        QTest::newRow("escapes in double quotes")
            << QStringLiteral("\"a\\\"b\\\\c\\$d\\q\"") << both << QStringList {QStringLiteral("a\"b\\c$d\\q")} << ok;
        QTest::newRow("single quotes keep backslashes")
            << QStringLiteral("'x\\y'") << both << QStringList {QStringLiteral("x\\y")} << ok;
        // Quoted empty strings each make an empty word, while unquoted blanks make none.
        QTest::newRow("empty words") << QStringLiteral("'' a \"\"") << both
                                     << QStringList {QString(), QStringLiteral("a"), QString()} << ok;
        QTest::newRow("adjacent quoted parts join")
            << QStringLiteral("a'b'\"c\"d") << both << QStringList {QStringLiteral("abcd")} << ok;
        // A backslash before a newline joins the lines and adds no word of its own.
        QTest::newRow("line continuation")
            << QStringLiteral("a \\\n b") << both << QStringList {QStringLiteral("a"), QStringLiteral("b")} << ok;
        // Unfinished quoting fails with BadQuoting whether or not AbortOnMeta is set, as the row
        // with no options shows.
        QTest::newRow("unclosed single quote") << QStringLiteral("a 'b") << both << QStringList() << quoting;
        QTest::newRow("unclosed double quote") << QStringLiteral("a \"b") << none << QStringList() << quoting;
        QTest::newRow("backslash at the end") << QStringLiteral("a\\") << both << QStringList() << quoting;

        // Under AbortOnMeta, any unquoted pipe, redirection, separator, subshell, substitution,
        // variable, glob, line break or comment start makes the whole call fail with FoundMeta and
        // no words.
        QTest::newRow("pipe") << QStringLiteral("sha256sum %f | tee x") << both << QStringList() << meta;
        // Without AbortOnMeta, the same character comes back as an ordinary word.
        QTest::newRow("pipe without abort is a word")
            << QStringLiteral("a | b") << none
            << QStringList {QStringLiteral("a"), QStringLiteral("|"), QStringLiteral("b")} << ok;
        QTest::newRow("redirection") << QStringLiteral("a >x") << both << QStringList() << meta;
        QTest::newRow("input redirection") << QStringLiteral("a<x") << both << QStringList() << meta;
        QTest::newRow("command separator") << QStringLiteral("a; rm x") << both << QStringList() << meta;
        QTest::newRow("background") << QStringLiteral("a &") << both << QStringList() << meta;
        QTest::newRow("subshell") << QStringLiteral("(a)") << both << QStringList() << meta;
        QTest::newRow("command substitution") << QStringLiteral("a $(id)") << both << QStringList() << meta;
        QTest::newRow("backquotes") << QStringLiteral("a `id`") << both << QStringList() << meta;
        QTest::newRow("variable") << QStringLiteral("a $HOME") << both << QStringList() << meta;
        // Inside double quotes a dollar still counts as meta; a backslash or single quotes make it
        // literal.
        QTest::newRow("variable in double quotes") << QStringLiteral("\"$HOME\"") << both << QStringList() << meta;
        QTest::newRow("escaped dollar in double quotes")
            << QStringLiteral("\"\\$HOME\"") << both << QStringList {QStringLiteral("$HOME")} << ok;
        QTest::newRow("variable in single quotes")
            << QStringLiteral("'$HOME|x'") << both << QStringList {QStringLiteral("$HOME|x")} << ok;
        QTest::newRow("escaped pipe") << QStringLiteral("a\\|b") << both << QStringList {QStringLiteral("a|b")} << ok;
        QTest::newRow("glob") << QStringLiteral("rm *") << both << QStringList() << meta;
        QTest::newRow("glob class") << QStringLiteral("a[bc]") << both << QStringList() << meta;
        // A line break counts as meta under AbortOnMeta; without that option it only separates
        // words like a blank.
        QTest::newRow("line break separates commands") << QStringLiteral("a\nb") << both << QStringList() << meta;
        QTest::newRow("line break without abort")
            << QStringLiteral("a\nb") << none << QStringList {QStringLiteral("a"), QStringLiteral("b")} << ok;
        // A hash starts a comment only at the start of a word; inside a word it is literal.
        QTest::newRow("comment") << QStringLiteral("a #b") << both << QStringList() << meta;
        QTest::newRow("hash inside a word")
            << QStringLiteral("a#b") << both << QStringList {QStringLiteral("a#b")} << ok;

        // TildeExpand replaces a leading tilde, up to the first slash, with the home folder.
        QTest::newRow("tilde") << QStringLiteral("~/bin/tool x") << both
                               << QStringList {home + QStringLiteral("/bin/tool"), QStringLiteral("x")} << ok;
        QTest::newRow("tilde alone") << QStringLiteral("~") << both << QStringList {home} << ok;
        // A tilde followed by a user name expands to that user's home; this row expects root's
        // home to be /root.
        QTest::newRow("tilde of a user") << QStringLiteral("~root/x") << both << QStringList {QStringLiteral("/root/x")}
                                         << ok;
        // An unknown user name leaves the word unchanged instead of failing.
        QTest::newRow("tilde of an unknown user") << QStringLiteral("~no-such-user-here/x") << both
                                                  << QStringList {QStringLiteral("~no-such-user-here/x")} << ok;
        // A quoted tilde, or one that is not at the start of a word, is not expanded.
        QTest::newRow("quoted tilde") << QStringLiteral("'~'/x \"~\"") << both
                                      << QStringList {QStringLiteral("~/x"), QStringLiteral("~")} << ok;
        QTest::newRow("tilde inside a word")
            << QStringLiteral("a~/x") << both << QStringList {QStringLiteral("a~/x")} << ok;
        QTest::newRow("tilde without the flag") << QStringLiteral("~/x") << TvShell::Options(TvShell::AbortOnMeta)
                                                << QStringList {QStringLiteral("~/x")} << ok;
    }
    void splitArgs()
    {
        QFETCH(QString, text);
        QFETCH(TvShell::Options, flags);
        QFETCH(QStringList, words);
        QFETCH(TvShell::Errors, error);
        // Seeding the error with -1 shows that splitArgs also writes NoError on success, rather
        // than leaving the old value.
        TvShell::Errors actual = TvShell::Errors(-1);
        QCOMPARE(TvShell::splitArgs(text, flags, &actual), words);
        QCOMPARE(actual, error);
    }

    // The home folder is one word even with blanks in it.
    void tildeWithBlanksInHome()
    {
        // HOME is saved so that it can be put back for later tests.
        const QByteArray saved = qgetenv("HOME");
        qputenv("HOME", "/tmp/with blank");
        TvShell::Errors error;
        const QStringList words = TvShell::splitArgs(QStringLiteral("~/tool -c"), TvShell::TildeExpand, &error);
        // HOME is restored before the checks, because a failing QCOMPARE returns at once and would
        // skip a later restore.
        qputenv("HOME", saved);
        QCOMPARE(words, (QStringList {QStringLiteral("/tmp/with blank/tool"), QStringLiteral("-c")}));
        QCOMPARE(error, TvShell::NoError);
    }

    // The error pointer can be left out; a bad quote then still yields an empty list.
    void errorPointerIsOptional() { QCOMPARE(TvShell::splitArgs(QStringLiteral("a 'b")), QStringList()); }
};

// No GUI is needed, so a core application drives these tests.
QTEST_GUILESS_MAIN(TvShellTest)
#include "tst_tvshell.moc"
