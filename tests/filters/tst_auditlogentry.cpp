/*
 * Tests for AuditLogEntry, which pairs an audit-log text with the error from fetching it and can
 * turn the pair into a link for a log viewer. The tests build entries from a finished job, from
 * the constructors and by copy and move, and check that they hold the same text and error. asUrl
 * gives an empty URL whenever there is nothing to show, and writes its reason to the library's
 * logging category, which a LogCapture records. Otherwise asUrl appends the text as the last "log"
 * query item of the template, and the text must decode back unchanged.
 */
#include <Vemo/filters/auditlogentry.h>

#include "support/logcapture.h"
#include <Vemo/qgpgme/job.h>

#include <QDebug>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gpg-error.h>

using namespace Vemo;

namespace {

// The logging category that asUrl writes its refusal reasons to; the tests capture only this
// category.
const QString category = QStringLiteral("org.travo.nimbe.libvemo");

// A finished job as the message boxes get it: only the audit-log members matter.
class FinishedJob : public QGpgME::Job
{
public:
    // Keeps the HTML and error it is given and returns them from the two audit-log getters, which
    // are all that AuditLogEntry::fromJob reads.
    FinishedJob(const QString &html, const GpgME::Error &error) : m_html(html), m_error(error) { }
    QString auditLogAsHtml() const override { return m_html; }
    GpgME::Error auditLogError() const override { return m_error; }

private:
    QString m_html;
    GpgME::Error m_error;
};

// The library's own wording for an error, so the expected log lines do not depend on message text
// written into the test.
QString errorText(const GpgME::Error &error)
{
    return QString::fromLocal8Bit(error.asString());
}

// Builds an error from a gpg-error code; 0 gives an error whose code() is 0, like a default
// GpgME::Error().
GpgME::Error makeError(int code)
{
    return GpgME::Error::fromCode(static_cast<unsigned int>(code));
}

} // namespace

class AuditLogEntryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A null job gives an empty entry that yields no link. A real job's text and error are both
    // kept, even when the error is GPG_ERR_NO_DATA.
    void fromJob()
    {
        const AuditLogEntry none = AuditLogEntry::fromJob(nullptr);
        QVERIFY(none.text().isEmpty());
        QCOMPARE(none.error().code(), 0);
        QVERIFY(none.asUrl(QUrl(QStringLiteral("x-app:showlog"))).isEmpty());

        const FinishedJob job(QStringLiteral("<p>log</p>"), makeError(GPG_ERR_NO_DATA));
        const AuditLogEntry entry = AuditLogEntry::fromJob(&job);
        QCOMPARE(entry.text(), QStringLiteral("<p>log</p>"));
        QCOMPARE(entry.error().code(), static_cast<int>(GPG_ERR_NO_DATA));
    }

    // The error-only constructor leaves the text empty, and a default entry has error code 0.
    void constructors()
    {
        const AuditLogEntry onlyError(makeError(GPG_ERR_NOT_IMPLEMENTED));
        QVERIFY(onlyError.text().isEmpty());
        QCOMPARE(onlyError.error().code(), static_cast<int>(GPG_ERR_NOT_IMPLEMENTED));

        const AuditLogEntry empty;
        QVERIFY(empty.text().isEmpty());
        QCOMPARE(empty.error().code(), 0);
    }

    // Each row gives an entry's error code and text, plus the single line asUrl must log, or an
    // empty string for no line at all. GPG_ERR_NO_DATA refuses even with text present, and general
    // errors and cancellation share the quoted-error line.
    void noUrlWithoutLog_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logLine");

        QTest::newRow("no data, text present") << static_cast<int>(GPG_ERR_NO_DATA) << QStringLiteral("<p>x</p>")
                                               << QStringLiteral("not showing link (not available)");
        QTest::newRow("not implemented") << static_cast<int>(GPG_ERR_NOT_IMPLEMENTED) << QString()
                                         << QStringLiteral("not showing link (not implemented)");
        QTest::newRow("other error")
            << static_cast<int>(GPG_ERR_GENERAL) << QStringLiteral("<p>x</p>")
            << QStringLiteral("Error Retrieving Audit Log: \"%1\"").arg(errorText(makeError(GPG_ERR_GENERAL)));
        QTest::newRow("cancelled fetch")
            << static_cast<int>(GPG_ERR_CANCELED) << QStringLiteral("<p>x</p>")
            << QStringLiteral("Error Retrieving Audit Log: \"%1\"").arg(errorText(makeError(GPG_ERR_CANCELED)));
        QTest::newRow("no error, no text") << 0 << QString() << QString();
    }

    void noUrlWithoutLog()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, logLine);

        const AuditLogEntry entry(text, makeError(code));
        // The capture starts after the entry is built, so only what asUrl logs is compared.
        Test::LogCapture capture({category});
        QVERIFY(entry.asUrl(QUrl(QStringLiteral("x-app:showlog?a=1"))).isEmpty());
        // An empty expected line means the category must stay silent, as for an entry with no
        // error and no text.
        if (logLine.isEmpty()) {
            QCOMPARE(capture.messages(category), QStringList());
        } else {
            QCOMPARE(capture.messages(category), QStringList {logLine});
        }
    }

    // Each row gives a template, a log text and the keys of the template's own query items, which
    // must come before "log" in their original order.
    void asUrl_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keysBefore");

        QTest::newRow("template without query")
            << QStringLiteral("x-app:showlog") << QStringLiteral("<p>log</p>") << QStringList();
        QTest::newRow("template with query")
            << QStringLiteral("x-app:showlog?a=1&b=two") << QStringLiteral("<p>A & B</p>") << QStringList {"a", "b"};
        // Only valid "%XX" sequences are decoded on the way in; a lone "%" would hide the fault.
        QTest::newRow("percent sequence")
            << QStringLiteral("x-app:showlog?a=1") << QStringLiteral("<p>a%41b %25</p>") << QStringList {"a"};
        // Percent signs not followed by two hex digits must come back literally rather than being
        // dropped or decoded.
        QTest::newRow("lone percent signs")
            << QStringLiteral("x-app:showlog") << QStringLiteral("100% %zz %") << QStringList();
        // Characters with meaning in a query or URL must be encoded, or the text would split into
        // extra items or a fragment.
        QTest::newRow("query syntax in the text")
            << QStringLiteral("x-app:showlog") << QStringLiteral("x=1&log=evil#frag+plus;semi") << QStringList();
        // Non-ASCII letters and CR/LF line breaks must survive the encoding byte for byte.
        QTest::newRow("non-ASCII and line breaks")
            << QStringLiteral("x-app:showlog") << QStringLiteral("<p>Grüße\n€</p>\r\n") << QStringList();
    }

    // Whatever the log holds, the viewer gets it back from the link unchanged, after the
    // template's own items.
    void asUrl()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, text);
        QFETCH(QStringList, keysBefore);

        // A default error means no failure, so with any text present a link is expected.
        const QUrl url = AuditLogEntry(text, GpgME::Error()).asUrl(QUrl(urlTemplate));
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("x-app"));
        QCOMPARE(url.path(), QStringLiteral("showlog"));

        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        // asUrl adds exactly one item; for example, "a=1&b=two" yields three items.
        QCOMPARE(items.size(), keysBefore.size() + 1);
        for (qsizetype i = 0; i < keysBefore.size(); ++i) {
            QCOMPARE(items.at(i).first, keysBefore.at(i));
        }
        QCOMPARE(items.last().first, QStringLiteral("log"));
        QCOMPARE(items.last().second, text);
        // Looking the value up by name must give the same text as reading it by position.
        QCOMPARE(query.queryItemValue(QStringLiteral("log"), QUrl::FullyDecoded), text);

        // The same after a trip through the link's text form, as a rich-text label hands it on.
        const QUrl reparsed(url.toString(QUrl::FullyEncoded));
        // The link's fully encoded string form, parsed again, must still decode to the original
        // text.
        QCOMPARE(QUrlQuery(reparsed).queryItemValue(QStringLiteral("log"), QUrl::FullyDecoded), text);
    }

    // Pins the exact encoded form: space becomes %20 rather than '+', '&', '<' and '>' are
    // percent-encoded, and '/' stays literal; the template's "a=1" stays in front.
    void asUrlEncodedForm()
    {
        const QUrl url = AuditLogEntry(QStringLiteral("<p>A & B</p>"), GpgME::Error())
                             .asUrl(QUrl(QStringLiteral("x-app:showlog?a=1")));
        QCOMPARE(url.toString(QUrl::FullyEncoded), QStringLiteral("x-app:showlog?a=1&log=%3Cp%3EA%20%26%20B%3C/p%3E"));
    }

    // Entries behave as values: assigning to a copy leaves the original's text and error
    // untouched.
    void copyAndMove()
    {
        const AuditLogEntry first(QStringLiteral("first"), makeError(GPG_ERR_NO_DATA));
        AuditLogEntry copy(first);
        copy = AuditLogEntry(QStringLiteral("second"), GpgME::Error());
        QCOMPARE(first.text(), QStringLiteral("first"));
        QCOMPARE(first.error().code(), static_cast<int>(GPG_ERR_NO_DATA));
        QCOMPARE(copy.text(), QStringLiteral("second"));
        QCOMPARE(copy.error().code(), 0);

        AuditLogEntry assigned;
        assigned = first;
        QCOMPARE(assigned.text(), QStringLiteral("first"));

        AuditLogEntry moved(std::move(copy));
        QCOMPARE(moved.text(), QStringLiteral("second"));
        // A moved-from entry stays usable: it reads as empty and takes new values.
        QVERIFY(copy.text().isEmpty()); // NOLINT(bugprone-use-after-move)
        QCOMPARE(copy.error().code(), 0);
        QVERIFY(copy.asUrl(QUrl(QStringLiteral("x-app:showlog"))).isEmpty());
        copy = first;
        QCOMPARE(copy.text(), QStringLiteral("first"));

        // Move assignment replaces an entry that already had content, and the moved-from entry can
        // then be assigned again.
        AuditLogEntry target(QStringLiteral("old"), GpgME::Error());
        target = std::move(moved);
        QCOMPARE(target.text(), QStringLiteral("second"));
        moved = AuditLogEntry(QStringLiteral("again"), GpgME::Error());
        QCOMPARE(moved.text(), QStringLiteral("again"));
    }

    // The debug form shows the error text, then the log text, each quoted with inner quotes
    // escaped. With default spacing a space follows the entry and the last item, and nospace()
    // removes both.
    void debugForm()
    {
        const AuditLogEntry entry(QStringLiteral("<p>\"x\"</p>"), makeError(GPG_ERR_NO_DATA));
        QString out;
        QDebug(&out) << entry << "next";
        QCOMPARE(out,
            QStringLiteral("AuditLogEntry(\"%1\", \"<p>\\\"x\\\"</p>\") next ")
                .arg(errorText(makeError(GPG_ERR_NO_DATA))));

        QString nospace;
        QDebug(&nospace).nospace() << entry << "next";
        QCOMPARE(nospace,
            QStringLiteral("AuditLogEntry(\"%1\", \"<p>\\\"x\\\"</p>\")next")
                .arg(errorText(makeError(GPG_ERR_NO_DATA))));
    }
};

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(AuditLogEntryTest)
#include "tst_auditlogentry.moc"
