/*
 * Exercises the Assuan command layer and the scdaemon reader list in two ways. Most slots install
 * a ScriptedBackend, which the library calls in place of the engine. Retry pauses, agent launches,
 * answers and error codes are therefore scripted and recorded, with no real waiting and no running
 * agent. Each backend registers itself for its own lifetime, so a slot creates it before its calls
 * and keeps it in scope until they return. The last four slots talk to the real engine under
 * GNUPGHOME and rely on running in declaration order: the first needs the agent down, and the
 * second starts it.
 */
#include <Vemo/engine/assuan.h>
#include <Vemo/engine/assuan_p.h>
#include <Vemo/engine/scdaemon.h>

#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QFile>
#include <QTest>

#include <gpg-error.h>
#include <gpgme++/context.h>
#include <gpgme++/defaultassuantransaction.h>
#include <gpgme++/engineinfo.h>
#include <gpgme++/global.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Vemo::Test::LogCapture;

using StatusLines = std::vector<std::pair<std::string, std::string>>;
Q_DECLARE_METATYPE(StatusLines)

namespace {
// Category name handed to LogCapture in the slots that inspect the library's log output.
const QString libraryCategory = QStringLiteral("org.travo.nimbe.libvemo");

// Lets data rows write codeList({connect, 0}), since a braced list cannot follow operator<<
// directly in a stream expression.
QList<unsigned int> codeList(std::initializer_list<unsigned int> codes)
{
    return QList<unsigned int>(codes);
}

// Plays the engine: answers each attempt with the next scripted code (the last one repeats) and,
// on success, feeds the scripted data and status lines into the transaction.
class ScriptedBackend : public Vemo::Assuan::Testing::Backend
{
public:
    // Error code per attempt: attempt n uses codes[n], and every later attempt repeats the last
    // entry. So {connect} fails forever and {connect, 0} succeeds on the second try; an empty list
    // means success.
    QList<unsigned int> codes;
    // Fed into the transaction only on a successful attempt, so a caller sees it only when the
    // answer came back.
    std::string data;
    StatusLines status;

    // Counters and logs the slots compare with their expectations. attempts counts every transact
    // call, and missingTransactions counts those that arrived without a transaction.
    int attempts = 0;
    int launches = 0;
    int missingTransactions = 0;
    // Each requested sleep in call order, compared as a whole list against the expected back-off
    // sequence.
    QList<unsigned long> pauses;
    std::vector<std::string> commands;

    // Registration and removal follow the object's scope, so each slot's backend is active only
    // while that slot runs.
    ScriptedBackend() { Vemo::Assuan::Testing::setBackend(this); }
    ~ScriptedBackend() override { Vemo::Assuan::Testing::setBackend(nullptr); }

    GpgME::Error transact(
        GpgME::Context &, const char *command, std::unique_ptr<GpgME::AssuanTransaction> transaction) override
    {
        commands.emplace_back(command);
        // The index is clamped to the last code. With {connect, 275}, attempts 0, 1 and 2 get
        // connect, 275 and 275.
        const unsigned int code = codes.isEmpty() ? 0 : codes.at(std::min<qsizetype>(attempts, codes.size() - 1));
        ++attempts;
        // A call without a transaction is counted, not fed. retryPolicy expects zero, which shows
        // the caller took the transaction back and resent it on each retry.
        if (!transaction) {
            ++missingTransactions;
        } else if (code == 0) {
            GpgME::AssuanTransaction &t = *transaction;
            if (!data.empty()) {
                t.data(data.data(), data.size());
            }
            for (const auto &[keyword, value] : status) {
                t.status(keyword.c_str(), value.c_str());
            }
        }
        // Stored even on failure, so takeLastTransaction can hand it back for the next attempt.
        m_last = std::move(transaction);
        return GpgME::Error::fromCode(code);
    }
    std::unique_ptr<GpgME::AssuanTransaction> takeLastTransaction(GpgME::Context &) override
    {
        // Moving out leaves m_last empty; a second take without a new transact returns a null
        // pointer.
        return std::move(m_last);
    }
    // Records the pause instead of sleeping, so the nine-pause row costs no real time.
    void sleep(unsigned long milliseconds) override { pauses.append(milliseconds); }
    void launchAgent() override { ++launches; }

private:
    std::unique_ptr<GpgME::AssuanTransaction> m_last;
};

// Builds a context for the Assuan engine. On an error it logs the message and still returns the
// pointer, leaving each caller to check it.
std::shared_ptr<GpgME::Context> newAssuanContext()
{
    GpgME::Error err;
    std::shared_ptr<GpgME::Context> context = GpgME::Context::createForEngine(GpgME::AssuanEngine, &err);
    if (err.code() != 0) {
        qWarning() << "cannot create an Assuan context:" << err.asString();
    }
    return context;
}

} // namespace

class AssuanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void escapeAttributeValue_data();
    void escapeAttributeValue();

    void retryPolicy_data();
    void retryPolicy();
    void wrappersKeepTheCallersContext_data();
    void wrappersKeepTheCallersContext();
    void missingContextOrTransaction();
    void statusCommand_data();
    void statusCommand();
    void diagnosticsHideArgumentsAndAnswers();
    void readerListParsing_data();
    void readerListParsing();

    // Against the test engine home; in this order, since the first ones need the agent down.
    void agentIsRunningWithoutAgent();
    void commandLaunchesTheAgent();
    void agentIsRunningWithAgent();
    void readerListFromScdaemon();
};

void AssuanTest::initTestCase()
{
    // GNUPGHOME must be set because the integration slots start and query an agent in that home.
    GpgME::initializeLibrary();
    QVERIFY(!qEnvironmentVariableIsEmpty("GNUPGHOME"));
}

void AssuanTest::escapeAttributeValue_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("plain text is copied") << QByteArray("Name_1.2") << QByteArray("Name_1.2");
    QTest::newRow("blank becomes plus") << QByteArray("a b") << QByteArray("a+b");
    QTest::newRow("percent") << QByteArray("100%") << QByteArray("100%25");
    QTest::newRow("plus") << QByteArray("a+b") << QByteArray("a%2Bb");
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a%09b");
    QTest::newRow("line feed and carriage return") << QByteArray("x\r\ny") << QByteArray("x%0D%0Ay");
    QTest::newRow("NUL byte") << QByteArray("a\0b", 3) << QByteArray("a%00b");
    // Only bytes up to 0x1F count as control bytes here; DEL (0x7F) and bytes from 0x80 upward
    // pass through unchanged.
    QTest::newRow("0x1F escaped, DEL copied") << QByteArray("\x1f\x7f") << QByteArray("%1F\x7f");
    QTest::newRow("high bytes copied") << QByteArray("\xe9\x80\xff") << QByteArray("\xe9\x80\xff");
    QTest::newRow("mixed") << QByteArray("OPTION ttyname=/dev/pts/1+%")
                           << QByteArray("OPTION+ttyname=/dev/pts/1%2B%25");
}

void AssuanTest::escapeAttributeValue()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    const QByteArray escaped = Vemo::Assuan::escapeAttributeValue(input);
    QCOMPARE(escaped, expected);

    // Independent size check: each byte at or below 0x1F, each '%' and each '+' grows from one
    // byte to three, while a blank stays one byte as '+'. For "100%" one byte is escaped, so 4 + 2
    // = 6 bytes, matching "100%25".
    const qsizetype escapedBytes = std::count_if(input.cbegin(), input.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x1F || u == '%' || u == '+';
    });
    QCOMPARE(escaped.size(), input.size() + 2 * escapedBytes);
}

void AssuanTest::retryPolicy_data()
{
    QTest::addColumn<QList<unsigned int>>("codes");
    QTest::addColumn<QList<unsigned long>>("expectedPauses");
    QTest::addColumn<int>("expectedLaunches");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("contextKept");
    QTest::addColumn<unsigned int>("finalCode");

    // Connect failures give pauses that start at 125 ms and double up to a 1000 ms cap.
    // "Unreachable for good" therefore has nine pauses and ten attempts before the error comes
    // back. Every connect row expects exactly one agent launch.
    const unsigned int connect = GPG_ERR_ASS_CONNECT_FAILED;
    QTest::newRow("success at once") << codeList({0}) << QList<unsigned long> {} << 0 << true << true << 0u;
    QTest::newRow("unreachable three times, then success")
        << codeList({connect, connect, connect, 0}) << QList<unsigned long> {125, 250, 500} << 1 << true << true << 0u;
    QTest::newRow("unreachable for good")
        << codeList({connect}) << QList<unsigned long> {125, 250, 500, 1000, 1000, 1000, 1000, 1000, 1000} << 1 << false
        << false << connect;
    // A different error after a connect failure ends the retries at once: one pause and two
    // attempts.
    QTest::newRow("unreachable, then an Assuan error")
        << codeList({connect, GPG_ERR_ASS_INV_RESPONSE}) << QList<unsigned long> {125} << 1 << false << false
        << unsigned(GPG_ERR_ASS_INV_RESPONSE);
    // Rows 275 and 257 expect the caller's context pointer cleared, while 282 and GPG_ERR_GENERAL
    // expect it kept; none of these codes is retried.
    QTest::newRow("Assuan error is not retried")
        << codeList({275}) << QList<unsigned long> {} << 0 << false << false << 275u;
    QTest::newRow("lowest Assuan code resets")
        << codeList({257}) << QList<unsigned long> {} << 0 << false << false << 257u;
    QTest::newRow("code above the Assuan range keeps the context")
        << codeList({282}) << QList<unsigned long> {} << 0 << false << true << 282u;
    QTest::newRow("engine error keeps the context")
        << codeList({GPG_ERR_GENERAL}) << QList<unsigned long> {} << 0 << false << true << unsigned(GPG_ERR_GENERAL);
}

void AssuanTest::retryPolicy()
{
    QFETCH(QList<unsigned int>, codes);
    QFETCH(QList<unsigned long>, expectedPauses);
    QFETCH(int, expectedLaunches);
    QFETCH(bool, succeeds);
    QFETCH(bool, contextKept);
    QFETCH(unsigned int, finalCode);

    ScriptedBackend backend;
    backend.codes = codes;
    // Data reaches only the successful attempt's transaction, so reading it back proves the
    // returned transaction is the one that got the answer.
    backend.data = "2.2.40";

    std::shared_ptr<GpgME::Context> context = newAssuanContext();
    QVERIFY(context);
    GpgME::Error err;
    const std::unique_ptr<GpgME::DefaultAssuanTransaction> t
        = Vemo::Assuan::sendCommand(context, "GETINFO version", err);

    QCOMPARE(backend.pauses, expectedPauses);
    QCOMPARE(backend.launches, expectedLaunches);
    // Every pause is followed by one more attempt, so attempts equals the number of pauses plus
    // one.
    QCOMPARE(backend.attempts, int(expectedPauses.size()) + 1);
    QCOMPARE(backend.missingTransactions, 0); // every retry hands the same transaction back
    QCOMPARE(bool(t), succeeds);
    QCOMPARE(bool(context), contextKept);
    QCOMPARE(err.code(), finalCode);
    if (t) {
        QCOMPARE(QByteArray::fromStdString(t->data()), QByteArray("2.2.40"));
    }
}

void AssuanTest::wrappersKeepTheCallersContext_data()
{
    QTest::addColumn<unsigned int>("code");
    QTest::newRow("Assuan error") << 275u;
    QTest::newRow("unreachable for good") << unsigned(GPG_ERR_ASS_CONNECT_FAILED);
}

void AssuanTest::wrappersKeepTheCallersContext()
{
    QFETCH(unsigned int, code);
    ScriptedBackend backend;
    backend.codes = codeList({code});
    backend.data = "ignored";
    backend.status = {{"version", "1"}};

    std::shared_ptr<GpgME::Context> context = newAssuanContext();
    QVERIFY(context);
    GpgME::Error err;

    // Each wrapper returns an empty result and passes the code through err, yet leaves the
    // caller's pointer set even for codes that make sendCommand clear it.
    QCOMPARE(Vemo::Assuan::sendDataCommand(context, "GETINFO version", err), std::string());
    QCOMPARE(err.code(), code);
    QVERIFY(context);

    QVERIFY(Vemo::Assuan::sendStatusLinesCommand(context, "GETINFO version", err).empty());
    QCOMPARE(err.code(), code);
    QVERIFY(context);

    QCOMPARE(Vemo::Assuan::sendStatusCommand(context, "GETINFO version", err), std::string());
    QVERIFY(context);

    // A direct caller sees its pointer cleared and must build a new context.
    QVERIFY(!Vemo::Assuan::sendCommand(context, "GETINFO version", err));
    QVERIFY(!context);
}

void AssuanTest::missingContextOrTransaction()
{
    ScriptedBackend backend;
    // Preset to a non-zero code to prove the functions overwrite err with GPG_ERR_INV_VALUE rather
    // than leave it.
    GpgME::Error err = GpgME::Error::fromCode(GPG_ERR_GENERAL);

    std::shared_ptr<GpgME::Context> none;
    QVERIFY(!Vemo::Assuan::sendCommand(none, "GETINFO version", err));
    QCOMPARE(err.code(), unsigned(GPG_ERR_INV_VALUE));
    QCOMPARE(Vemo::Assuan::sendDataCommand(none, "GETINFO version", err), std::string());
    QCOMPARE(err.code(), unsigned(GPG_ERR_INV_VALUE));

    std::shared_ptr<GpgME::Context> context = newAssuanContext();
    err = GpgME::Error();
    // The overload taking an explicit transaction rejects a null one before reaching the backend
    // and keeps the context, so attempts stays 0.
    QVERIFY(!Vemo::Assuan::sendCommand(context, "GETINFO version", nullptr, err));
    QCOMPARE(err.code(), unsigned(GPG_ERR_INV_VALUE));
    QVERIFY(context);
    QCOMPARE(backend.attempts, 0);
}

void AssuanTest::statusCommand_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<StatusLines>("lines");
    QTest::addColumn<QByteArray>("expected");

    // The keyword is the text after the command's last blank: "SCD GETATTR SERIALNO" looks for
    // SERIALNO, and "S" looks for S. A trailing blank leaves an empty keyword that matches
    // nothing. Comparison is case-sensitive, and the first matching line's value wins.
    const StatusLines versions = {{"S", "x"}, {"version", "first"}, {"version", "second"}, {"VERSION", "upper"}};
    QTest::newRow("first line of the keyword") << QByteArray("GETINFO version") << versions << QByteArray("first");
    QTest::newRow("keyword is case-sensitive") << QByteArray("GETINFO VERSION") << versions << QByteArray("upper");
    QTest::newRow("no line of the keyword")
        << QByteArray("GETINFO version") << StatusLines {{"Version", "x"}, {"versions", "y"}} << QByteArray();
    QTest::newRow("command without blank is the keyword") << QByteArray("S") << versions << QByteArray("x");
    QTest::newRow("trailing blank gives an empty keyword")
        << QByteArray("GETINFO version ") << versions << QByteArray();
    QTest::newRow("value copied untouched")
        << QByteArray("SCD GETATTR SERIALNO") << StatusLines {{"SERIALNO", " D2760001%2B \r"}}
        << QByteArray(" D2760001%2B \r");
}

void AssuanTest::statusCommand()
{
    QFETCH(QByteArray, command);
    QFETCH(StatusLines, lines);
    QFETCH(QByteArray, expected);

    ScriptedBackend backend;
    backend.status = lines;
    const std::shared_ptr<GpgME::Context> context = newAssuanContext();
    GpgME::Error err;
    const std::string value = Vemo::Assuan::sendStatusCommand(context, command.toStdString(), err);
    QCOMPARE(QByteArray::fromStdString(value), expected);
    QCOMPARE(err.code(), 0u);
    QCOMPARE(backend.commands, std::vector<std::string> {command.toStdString()});

    // The list variant returns every status line in delivery order, with keywords and values
    // unchanged.
    QCOMPARE(Vemo::Assuan::sendStatusLinesCommand(context, command.toStdString(), err), lines);
}

void AssuanTest::diagnosticsHideArgumentsAndAnswers()
{
    LogCapture capture({libraryCategory});
    ScriptedBackend backend;
    backend.data = "answer-secret";
    backend.status = {{"PASSWD", "status-secret"}};
    std::shared_ptr<GpgME::Context> context = newAssuanContext();
    GpgME::Error err;

    // Two successful calls log the answer size and the status line count. Then a scripted 275
    // makes the third call fail and drop its context.
    Vemo::Assuan::sendDataCommand(context, "PRESET_PASSPHRASE argument-secret -1 41", err);
    Vemo::Assuan::sendStatusLinesCommand(context, "PRESET_PASSPHRASE argument-secret -1 41", err);
    backend.codes = codeList({275});
    Vemo::Assuan::sendDataCommand(context, "PRESET_PASSPHRASE argument-secret -1 41", err);

    QVERIFY(capture.contains(QStringLiteral("PRESET_PASSPHRASE")));
    // 13 is the length of "answer-secret". Only sizes and counts are logged, never the content.
    QVERIFY(capture.contains(QStringLiteral("13 bytes")));
    QVERIFY(capture.contains(QStringLiteral("1 status lines")));
    QVERIFY(capture.contains(QStringLiteral("killing context")));
    // The error is an item of its own: the engine's value and text.
    QVERIFY(capture.contains(QRegularExpression(
        QStringLiteral("^sendCommand \"PRESET_PASSPHRASE\" failed: GpgME::Error\\(\\d+ \\(.+\\)\\)$"))));
    // Neither the answer, the status value nor the arguments after the command word may appear
    // anywhere in the captured log.
    QVERIFY(!capture.contains(QStringLiteral("secret")));
    QVERIFY(!capture.contains(QStringLiteral("-1 41")));
}

void AssuanTest::readerListParsing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");

    // Names are split at line feeds, empty lines are dropped and nothing is trimmed. A carriage
    // return before a line feed therefore stays in the name.
    QTest::newRow("two readers with an empty line between")
        << QByteArray("Reader A 00 00\n\nReader B 01 00\n")
        << QStringList {QStringLiteral("Reader A 00 00"), QStringLiteral("Reader B 01 00")};
    QTest::newRow("no data") << QByteArray() << QStringList();
    QTest::newRow("only line feeds") << QByteArray("\n\n") << QStringList();
    QTest::newRow("last line without line feed")
        << QByteArray("one\ntwo") << QStringList {QStringLiteral("one"), QStringLiteral("two")};
    QTest::newRow("no trimming") << QByteArray(" spaced \r\n") << QStringList {QStringLiteral(" spaced \r")};
}

void AssuanTest::readerListParsing()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);

    ScriptedBackend backend;
    backend.data = data.toStdString();
    // Preset to a failure so the check proves getReaders resets err on success.
    GpgME::Error err = GpgME::Error::fromCode(GPG_ERR_GENERAL);
    const std::vector<std::string> readers = Vemo::SCDaemon::getReaders(err);
    QCOMPARE(err.code(), 0u);
    QStringList names;
    for (const std::string &r : readers) {
        names.append(QString::fromStdString(r));
    }
    QCOMPARE(names, expected);
    // getReaders sends exactly this one command per call.
    QCOMPARE(backend.commands, std::vector<std::string> {"SCD GETINFO reader_list"});
}

void AssuanTest::agentIsRunningWithoutAgent()
{
    LogCapture capture({libraryCategory});
    QVERIFY(!Vemo::Assuan::agentIsRunning());
    QVERIFY(capture.contains(QStringLiteral("Connecting to the agent failed.")));
    // Every record must be at debug level, so a missing agent during the check is not reported as
    // a warning.
    for (const auto &record : capture.records()) {
        QCOMPARE(record.type, QtDebugMsg);
    }
    // Asking never starts the agent.
    QTest::qWait(Vemo::Test::scaledMs(300));
    QVERIFY(!Vemo::Assuan::agentIsRunning());
}

void AssuanTest::commandLaunchesTheAgent()
{
    LogCapture capture({libraryCategory});
    std::shared_ptr<GpgME::Context> context = newAssuanContext();
    GpgME::Error err;
    // No event loop runs here, so the launch goes through a detached gpgconf.
    const std::string version = Vemo::Assuan::sendDataCommand(context, "GETINFO version", err);
    QCOMPARE(err.code(), 0u);
    // The answer to GETINFO version must equal the gpg engine version GpgME reports.
    QCOMPARE(QByteArray::fromStdString(version), QByteArray(GpgME::engineInfo(GpgME::GpgEngine).version()));
    // Since no agent ran before this slot, the log must show both the retry path and the agent
    // launch.
    QVERIFY(capture.contains(QStringLiteral("Retrying in")));
    QVERIFY(capture.contains(QStringLiteral("gpgconf was started successfully")));
    QVERIFY(context);
}

void AssuanTest::agentIsRunningWithAgent()
{
    LogCapture capture({libraryCategory});
    // Relies on commandLaunchesTheAgent having started the agent in the preceding slot.
    QVERIFY(Vemo::Assuan::agentIsRunning());
    QVERIFY(!capture.contains(QStringLiteral("failed")));
}

void AssuanTest::readerListFromScdaemon()
{
    GpgME::Error err;
    const std::vector<std::string> readers = Vemo::SCDaemon::getReaders(err);
    // The build machine has scdaemon but no reader: the engine answers with no reader, or with
    // an error when it finds no usable reader driver at all.
    qInfo() << "reader list error:" << err.code() << err.asString();
    // Only emptiness is required; the error is printed, not checked, because either engine answer
    // is accepted.
    QVERIFY(readers.empty());
}

QTEST_GUILESS_MAIN(AssuanTest)
#include "tst_assuan.moc"
