// The validator factories of name and e-mail fields (trimming, empty input, organisation
// patterns, broken patterns) and MultiValidator's combination rule.

#include "support/logcapture.h"
#include "support/timefactor.h"

#include <Vemo/widgets/multivalidator.h>
#include <Vemo/widgets/validation.h>

#include <QElapsedTimer>
#include <QRegularExpressionValidator>
#include <QTest>

#include <functional>

using namespace Vemo;

namespace {

// Picks the factory under test; RegExp always uses its pattern.
enum Factory {
    SimpleName,
    PgpName,
    Email,
    RegExp,
};

// `bits` becomes Validation::Flags, and `withPattern` chooses between the overloads with and
// without an organisation pattern.
std::shared_ptr<QValidator> make(Factory factory, const QString &pattern, int bits, bool withPattern)
{
    const auto flags = Validation::Flags(bits);
    switch (factory) {
    case SimpleName:
        return withPattern ? Validation::simpleName(pattern, flags) : Validation::simpleName(flags);
    case PgpName:
        return withPattern ? Validation::pgpName(pattern, flags) : Validation::pgpName(flags);
    case Email:
        return withPattern ? Validation::email(pattern, flags) : Validation::email(flags);
    case RegExp:
        return Validation::regularExpressionValidator(pattern, flags);
    }
    return {};
}

// Answers a fixed state and counts the questions.
class FixedValidator : public QValidator
{
public:
    // All parts of one combination share the counter behind `asked`, so a test reads the total
    // number of validate() calls.
    FixedValidator(State state, int *asked) : m_state(state), m_asked(asked) { }
    State validate(QString &, int &) const override
    {
        ++*m_asked;
        return m_state;
    }
    // Each call appends one '!', so the count of '!' shows how many parts ran fixup.
    void fixup(QString &input) const override { input += QLatin1Char('!'); }

private:
    State m_state;
    int *m_asked;
};

// The logging category whose messages LogCapture collects in the tests below.
const QString logCategory = QStringLiteral("org.travo.nimbe.libvemo");

} // namespace

// Lets Factory be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(Factory)

class ValidationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void factories_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("withPattern");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QValidator::State>("expected");

        // Short names keep the table rows on one line.
        const auto A = QValidator::Acceptable;
        const auto I = QValidator::Intermediate;
        const auto X = QValidator::Invalid;
        // R marks a required field; a flags value of 0 means optional.
        const int R = Validation::Required;
        const QString none;

        // Empty and blank input.
        for (const Factory f : {SimpleName, PgpName, Email}) {
            // Optional fields accept blank input in all three factories, and empty input even with
            // a pattern.
            const QByteArray name = f == SimpleName ? "simple name" : f == PgpName ? "pgp name" : "email";
            QTest::newRow(name + ": blanks, optional") << f << 0 << false << none << QStringLiteral("   ") << A;
            QTest::newRow(name + ": empty, optional, with pattern")
                << f << 0 << true << QStringLiteral("x+") << QString() << A;
        }
        QTest::newRow("simple name: blanks, required") << SimpleName << R << false << none << QStringLiteral("  ") << A;
        // With Required, blank input gives Intermediate for the OpenPGP name and the e-mail, but
        // Acceptable for the simple name.
        QTest::newRow("pgp name: blanks, required") << PgpName << R << false << none << QStringLiteral("  ") << I;
        QTest::newRow("email: blanks, required") << Email << R << false << none << QStringLiteral("  ") << I;

        // OpenPGP names.
        QTest::newRow("pgp name: five letters in blanks")
            << PgpName << 0 << false << none << QStringLiteral("  Alice  ") << A;
        // "Alice" passes after trimming, while the three-letter "Bob" is only Intermediate.
        QTest::newRow("pgp name: three letters") << PgpName << 0 << false << none << QStringLiteral("Bob") << I;
        QTest::newRow("pgp name: leading digit") << PgpName << 0 << false << none << QStringLiteral("1Alice") << X;
        QTest::newRow("pgp name: inner <") << PgpName << 0 << false << none << QStringLiteral("Ali<ce") << X;
        QTest::newRow("pgp name: inner @") << PgpName << 0 << false << none << QStringLiteral("Alice@home") << X;
        // An '@' at the start is accepted, unlike the '@' inside "Alice@home".
        QTest::newRow("pgp name: leading @") << PgpName << 0 << false << none << QStringLiteral("@abcd") << A;

        // Simple names.
        QTest::newRow("simple name: plain") << SimpleName << 0 << false << none << QStringLiteral("Jo") << A;
        // Each of '<', '>' and '@' inside a simple name makes it Invalid.
        for (const char *c : {"<", ">", "@"}) {
            QTest::newRow(QByteArray("simple name: with ") + c)
                << SimpleName << 0 << false << none << (QStringLiteral("Jo") + QLatin1String(c) + QStringLiteral("e"))
                << X;
        }

        // E-mail addresses are never invalid while typed.
        QTest::newRow("email: valid") << Email << 0 << false << none << QStringLiteral(" alice@example.com ") << A;
        QTest::newRow("email: local part only") << Email << 0 << false << none << QStringLiteral("alice") << I;
        QTest::newRow("email: ends at @") << Email << 0 << false << none << QStringLiteral("alice@") << I;
        // A display name with an address in angle brackets is not accepted as a plain address.
        QTest::newRow("email: with a name") << Email << 0 << false << none << QStringLiteral("A <a@example.com>") << I;

        // Organisation patterns narrow the built-in rules; both must pass.
        const QString company = QStringLiteral(".*@example\\.com");
        QTest::newRow("email pattern: matching")
            << Email << 0 << true << company << QStringLiteral("a@example.com") << A;
        QTest::newRow("email pattern: partial match")
            << Email << 0 << true << company << QStringLiteral("a@example.c") << I;
        QTest::newRow("email pattern: other domain")
            << Email << 0 << true << QStringLiteral("[a-z]+@example\\.com") << QStringLiteral("a@example.org") << X;
        const QString twoWords = QStringLiteral("[A-Z][a-z]+ [A-Z][a-z]+");
        QTest::newRow("name pattern: matching")
            << SimpleName << 0 << true << twoWords << QStringLiteral("Ada Lovelace") << A;
        QTest::newRow("name pattern: one word") << SimpleName << 0 << true << twoWords << QStringLiteral("Ada") << I;
        QTest::newRow("name pattern: lower case") << SimpleName << 0 << true << twoWords << QStringLiteral("ada") << X;
        // The pattern ".*" allows anything, but the built-in rule still rejects the '<' and '@'.
        QTest::newRow("name pattern: built-in rule still holds")
            << SimpleName << 0 << true << QStringLiteral(".*") << QStringLiteral("Ada <ada@x>") << X;
        QTest::newRow("pgp name pattern: too short for the built-in rule")
            << PgpName << 0 << true << QStringLiteral("[A-Z].*") << QStringLiteral("Ada") << I;
        // Validation matches the whole text, so "abc" does not match "xabcx".
        QTest::newRow("pattern is matched whole, not searched")
            << RegExp << 0 << true << QStringLiteral("abc") << QStringLiteral("xabcx") << X;
        QTest::newRow("empty pattern accepts everything")
            << RegExp << R << true << QString() << QStringLiteral("<@>") << A;
    }

    void factories()
    {
        QFETCH(Factory, factory);
        QFETCH(int, flags);
        QFETCH(bool, withPattern);
        QFETCH(QString, pattern);
        QFETCH(QString, input);

        const std::shared_ptr<QValidator> validator = make(factory, pattern, flags, withPattern);
        QVERIFY(validator);
        QVERIFY(!validator->parent());
        // The regular-expression checks are the plain Qt validator inside the two wrappers.
        if (factory == RegExp || (!withPattern && factory != Email)) {
            // These factories return a plain QRegularExpressionValidator wrapped for trimming;
            // optional fields add a layer that accepts empty input.
            if (flags & Validation::Required) {
                QVERIFY(dynamic_cast<Validation::TrimmingValidator<QRegularExpressionValidator> *>(validator.get()));
            } else {
                QVERIFY(dynamic_cast<Validation::TrimmingValidator<
                        Validation::EmptyIsAcceptableValidator<QRegularExpressionValidator>> *>(validator.get()));
            }
        }
        QString text = input;
        // A non-zero cursor position shows that trimming does not move the caller's cursor.
        int position = 2;
        QTEST(validator->validate(text, position), "expected");
        // The caller's text and cursor are left alone, also when the check answers Invalid.
        QCOMPARE(text, input);
        QCOMPARE(position, 2);
    }

    // A pattern that cannot be used to match the whole text is reported once per validator and
    // checks nothing; it must neither block every entry nor, inside the validator's own
    // anchoring, turn into a different pattern. Patterns valid alone that swallow or break the
    // anchoring count as broken too.
    void brokenPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addRow("unbalanced bracket") << QStringLiteral("[a-z");
        // This one compiles alone but would break out of an anchoring group wrapped around it.
        QTest::addRow("escaping the anchor group") << QStringLiteral(")|(.*");
        QTest::addRow("dangling quantifier") << QStringLiteral("*@example.com");
        QTest::addRow("quoting to the end") << QStringLiteral("\\Qabc");
        QTest::addRow("start-of-pattern option") << QStringLiteral("(*LIMIT_MATCH=1000)abc");
        QTest::addRow("start-of-pattern UTF option") << QStringLiteral("(*UTF)abc");
        QTest::addRow("extended syntax comment") << QStringLiteral("(?x)abc # c");
    }

    void brokenPatterns()
    {
        QFETCH(QString, pattern);
        Test::LogCapture capture({logCategory});
        const auto name = Validation::simpleName(pattern, Validation::Flags {});
        const auto email = Validation::email(pattern, Validation::Flags {});
        // One report for each of the two validators, and each report names the pattern.
        QCOMPARE(capture.count(QStringLiteral("not a valid regular expression")), 2);
        QVERIFY(capture.contains(pattern));
        capture.clear();

        QString text = QStringLiteral("Ada Lovelace");
        int position = 0;
        // With the pattern dropped, only the built-in rules apply: the name is accepted and "<" is
        // still rejected.
        QCOMPARE(name->validate(text, position), QValidator::Acceptable);
        text = QStringLiteral("Ada <x>");
        QCOMPARE(name->validate(text, position), QValidator::Invalid);
        text = QStringLiteral("ada@example.org");
        QCOMPARE(email->validate(text, position), QValidator::Acceptable);
        text = QStringLiteral("ada");
        QCOMPARE(email->validate(text, position), QValidator::Intermediate);
        // Checking says nothing more, neither ours nor Qt's complaints about the pattern.
        QCOMPARE(capture.records().size(), 0);
    }

    // A pattern with catastrophic backtracking ends with an answer instead of hanging the form.
    void backtrackingPattern()
    {
        const auto validator = Validation::simpleName(QStringLiteral("(a+)+b"), Validation::Flags {});
        // Forty 'a' characters followed by 'c' make "(a+)+b" backtrack through exponentially many
        // splits.
        QString text = QString(40, QLatin1Char('a')) + QLatin1Char('c');
        int position = 0;
        QElapsedTimer timer;
        timer.start();
        // The 'c' rules out even a partial match, so the answer is Invalid.
        QCOMPARE(validator->validate(text, position), QValidator::Invalid);
        QVERIFY2(timer.elapsed() < Vemo::Test::scaledMs(30000), qPrintable(QString::number(timer.elapsed())));
    }

    void multiValidator_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QValidator::State>("expected");
        // An empty combination accepts.
        QTest::newRow("none") << QList<int>() << QValidator::Acceptable;
        QTest::newRow("all acceptable") << QList<int> {QValidator::Acceptable, QValidator::Acceptable}
                                        << QValidator::Acceptable;
        QTest::newRow("one intermediate")
            << QList<int> {QValidator::Acceptable, QValidator::Intermediate} << QValidator::Intermediate;
        // The worst state wins: Invalid over Intermediate over Acceptable, whatever the order of
        // the parts.
        QTest::newRow("invalid first") << QList<int> {QValidator::Invalid, QValidator::Acceptable}
                                       << QValidator::Invalid;
        QTest::newRow("invalid after intermediate") << QList<int> {QValidator::Intermediate, QValidator::Invalid,
            QValidator::Acceptable} << QValidator::Invalid;
    }

    void multiValidator()
    {
        QFETCH(QList<int>, states);
        int asked = 0;
        std::vector<std::shared_ptr<QValidator>> parts;
        for (const int state : states) {
            // Every part shares `asked`, so the total number of calls is checked against the
            // number of parts.
            parts.push_back(std::make_shared<FixedValidator>(QValidator::State(state), &asked));
        }
        // Watches the first part's lifetime without keeping it alive.
        std::weak_ptr<QValidator> firstPart = parts.empty() ? std::weak_ptr<QValidator>() : parts.front();
        const std::shared_ptr<QValidator> combined = makeMultiValidator(parts);
        // Drops the test's own references, so from here only the combination holds the parts.
        parts.clear();
        QCOMPARE(combined->metaObject()->className(), "Vemo::MultiValidator");

        QString text = QStringLiteral("x");
        int position = 0;
        QTEST(combined->validate(text, position), "expected");
        // Every part is asked, also after an invalid answer.
        QCOMPARE(asked, states.size());
        // fixup goes through every part in order.
        combined->fixup(text);
        // Three parts, for example, turn "x" into "x!!!".
        QCOMPARE(text, QStringLiteral("x") + QString(states.size(), QLatin1Char('!')));
        // The parts live as long as the combination.
        QCOMPARE(firstPart.expired(), states.isEmpty());
    }

    // A null entry is left out with a warning; the others still decide.
    void multiValidatorSkipsNull()
    {
        // The two null entries give two warnings; the single real part alone decides validate()
        // and fixup().
        int asked = 0;
        Test::LogCapture capture({logCategory});
        const std::shared_ptr<QValidator> combined = makeMultiValidator(
            {nullptr, std::make_shared<FixedValidator>(QValidator::Intermediate, &asked), nullptr});
        QCOMPARE(capture.count(QStringLiteral("MultiValidator: skipping the empty validator at position")), 2);
        QString text = QStringLiteral("x");
        int position = 0;
        QCOMPARE(combined->validate(text, position), QValidator::Intermediate);
        combined->fixup(text);
        QCOMPARE(asked, 1);
        QCOMPARE(text, QStringLiteral("x!"));
    }
};

QTEST_MAIN(ValidationTest)
#include "tst_validation.moc"
