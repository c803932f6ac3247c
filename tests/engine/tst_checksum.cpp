/*
 * Tests ChecksumDefinition end to end. Each slot writes definition groups into libvemorarc under
 * the generic config location and parses them with getChecksumDefinitions. It then checks the
 * resolved command, the argument passing method, the error messages, the stored default, and the
 * processes the definition starts. cleanup runs after every slot and removes that file and the
 * application's own rc file, and it clears the install path, so each slot starts with no
 * definitions and no stored default. A shell script in the temporary directory records the
 * arguments and standard input it receives, so the start slots compare the exact bytes a checksum
 * tool would get.
 */
#include <Vemo/engine/checksumdefinition.h>

#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Vemo;
using Vemo::Test::LogCapture;

namespace {

// Category name handed to LogCapture in the slots that inspect the library's log output.
const QString libraryCategory = QStringLiteral("org.travo.nimbe.libvemo");

// Both libvemorarc and the application's rc file live here, so writeDefinitions, cleanup and the
// default-definition checks use the same directory.
QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Creates missing parent directories first, so paths under a fresh temporary or config directory
// work. With executable set, owner read and execute bits are added after the content is written.
void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
    f.close();
    if (executable) {
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ReadOwner);
    }
}

// A literal with embedded NUL bytes.
template<size_t N>
QByteArray bytes(const char (&s)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps every embedded NUL but drops that
    // last one. bytes("-c\0") is the three bytes '-', 'c', NUL.
    return QByteArray(s, N - 1);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as empty, so a recording that was never written compares as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeDefinitions(const QByteArray &text)
{
    // Replaces the whole file, so each call defines the complete set of groups the next parse
    // sees.
    writeFile(configDir() + QLatin1String("/libvemorarc"), text);
}

QByteArray group(
    const QByteArray &name, const QByteArray &id, const QByteArray &create, const QByteArray &verify = "sha256sum -c")
{
    // Builds one complete group whose label is "Label of <id>", output file "<id>.txt" and two
    // file patterns. For example, group("1", "x", "sha256sum") yields [Checksum Definition #1]
    // with id=x and create-command=sha256sum, and verify defaults to "sha256sum -c".
    return "[Checksum Definition #" + name + "]\n" + "id=" + id + "\nName=Label of " + id + "\noutput-file=" + id
        + ".txt\nfile-patterns=.*\\.sha256sum, " + id + "\\.txt\ncreate-command=" + create
        + "\nverify-command=" + verify + "\n\n";
}

std::shared_ptr<ChecksumDefinition> definition(
    const QString &id, const std::vector<std::shared_ptr<ChecksumDefinition>> &all)
{
    // Linear search by id; returns an empty pointer when no definition matches.
    for (const auto &d : all) {
        if (d->id() == id) {
            return d;
        }
    }
    return {};
}

} // namespace

// The temporary directory lives as long as the test object, so the recorder script and data files
// persist across slots. VEMO_TEST_TMP relocates its parent directory.
class ChecksumTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp {
        QDir(qEnvironmentVariable("VEMO_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("ck-XXXXXX"))};
    // Absolute path of the recorder script. Its recordings land next to it as recorder.args and
    // recorder.stdin.
    QString m_recorder;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // A stand-in tool that records its arguments (NUL-terminated) and, when its first argument
        // is -c, its standard input.
        m_recorder = m_tmp.filePath(QStringLiteral("recorder"));
        // Each argument is written followed by a NUL to <script>.args. Only when the first
        // argument is -c is standard input copied to <script>.stdin; otherwise that file is
        // truncated, so every run rewrites both files.
        writeFile(m_recorder,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.args\"\n"
            "case \"$1\" in -c) cat > \"$0.stdin\";; *) : > \"$0.stdin\";; esac\n",
            true);
    }

    void cleanup()
    {
        // Removing both rc files and the install path after every slot keeps definitions and the
        // stored default from leaking into the next slot.
        QFile::remove(configDir() + QLatin1String("/libvemorarc"));
        QFile::remove(configDir() + QLatin1String("/") + QCoreApplication::applicationName() + QLatin1String("rc"));
        ChecksumDefinition::setInstallPath(QString());
    }

    void parseCommand_data()
    {
        QTest::addColumn<QByteArray>("create");
        QTest::addColumn<QString>("command"); // empty: invalid
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("arguments"); // for the files F1, F2
        QTest::addColumn<QString>("error");

        // Every successful row expects this absolute PATH result as the command, including the
        // relative-path row, which is looked up by its last component.
        const QString sha = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
        const QStringList files = {QStringLiteral("F1"), QStringLiteral("F2")};
        const QString prefix = QStringLiteral("Error in checksum definition x: ");
        QTest::newRow("one word") << QByteArray("sha256sum") << sha << 0 << files << QString();
        // %f as a whole word is replaced in place by all file names; without it the names are
        // appended at the end. Inside a word, as in x%fy, it is plain text.
        QTest::newRow("files in the middle")
            << QByteArray("sha256sum --tag %f --") << sha << 0
            << QStringList {QStringLiteral("--tag"), QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("--")}
            << QString();
        // A leading | means names are sent newline-separated on standard input (method 1), 0|
        // means NUL-separated (method 2), and no prefix means the command line (method 0).
        // getCreateArguments still appends the names after the words in every method.
        QTest::newRow("newline-separated on stdin")
            << QByteArray("|sha256sum -c") << sha << 1
            << QStringList {QStringLiteral("-c"), QStringLiteral("F1"), QStringLiteral("F2")} << QString();
        QTest::newRow("NUL-separated on stdin") << QByteArray("0|sha256sum") << sha << 2 << files << QString();
        QTest::newRow("marker inside a word is text")
            << QByteArray("sha256sum x%fy") << sha << 0
            << QStringList {QStringLiteral("x%fy"), QStringLiteral("F1"), QStringLiteral("F2")} << QString();
        QTest::newRow("quoted words") << QByteArray("sha256sum 'a b' \"c d\"") << sha << 0
                                      << QStringList {QStringLiteral("a b"), QStringLiteral("c d"),
                                             QStringLiteral("F1"), QStringLiteral("F2")}
                                      << QString();
        QTest::newRow("relative path searched by its name")
            << QByteArray("some/dir/sha256sum") << sha << 0 << files << QString();
        QTest::newRow("absolute path") << sha.toUtf8() << sha << 0 << files << QString();
        // A failing row drops the definition and yields one message prefixed with its id. A stdin
        // prefix cannot be combined with %f, shell operators such as | or > are refused rather
        // than interpreted, and an unbalanced quote fails.
        QTest::newRow("stdin and marker") << QByteArray("0|sha256sum %f") << QString() << 0 << QStringList()
                                          << prefix + QStringLiteral("Cannot use both %f and | in 'create-command'");
        QTest::newRow("pipe") << QByteArray("sha256sum %f | tee x") << QString() << 0 << QStringList()
                              << prefix + QStringLiteral("'create-command' too complex (would need shell)");
        QTest::newRow("redirection") << QByteArray("sha256sum %f > out") << QString() << 0 << QStringList()
                                     << prefix + QStringLiteral("'create-command' too complex (would need shell)");
        QTest::newRow("unbalanced quote") << QByteArray("sha256sum 'oops") << QString() << 0 << QStringList()
                                          << prefix + QStringLiteral("Quoting error in 'create-command' entry");
        QTest::newRow("empty") << QByteArray("") << QString() << 0 << QStringList()
                               << prefix + QStringLiteral("'create-command' entry is empty/missing");
        // 0| with nothing after it counts as an empty command, not as a stdin method with no tool.
        QTest::newRow("only the stdin prefix") << QByteArray("0|") << QString() << 0 << QStringList()
                                               << prefix + QStringLiteral("'create-command' entry is empty/missing");
        // Absolute and relative names that resolve to nothing both give the same "empty or not
        // found" message.
        QTest::newRow("missing absolute executable")
            << QByteArray("/nonexistent/tool") << QString() << 0 << QStringList()
            << prefix + QStringLiteral("'create-command' empty or not found");
        QTest::newRow("missing relative executable")
            << QByteArray("no-such-checksum-tool-here") << QString() << 0 << QStringList()
            << prefix + QStringLiteral("'create-command' empty or not found");
    }

    void parseCommand()
    {
        QFETCH(QByteArray, create);
        QFETCH(QString, command);
        QFETCH(int, method);
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);

        writeDefinitions(group("1", "x", create));
        QStringList errors;
        const auto all = ChecksumDefinition::getChecksumDefinitions(errors);
        // An empty expected command marks an error row: no definition and exactly the one expected
        // message.
        if (command.isEmpty()) {
            QCOMPARE(all.size(), size_t(0));
            QCOMPARE(errors, QStringList {error});
            return;
        }
        QCOMPARE(errors, QStringList());
        QCOMPARE(all.size(), size_t(1));
        const auto &d = all.front();
        QCOMPARE(d->createCommand(), command);
        QCOMPARE(int(d->createArgumentPassingMethod()), method);
        QCOMPARE(d->getCreateArguments({QStringLiteral("F1"), QStringLiteral("F2")}), arguments);
        // The verify command from group()'s default "sha256sum -c" is resolved the same way as the
        // create command.
        QCOMPARE(d->verifyCommand(), QStandardPaths::findExecutable(QStringLiteral("sha256sum")));
        QCOMPARE(
            d->getVerifyArguments({QStringLiteral("S")}), (QStringList {QStringLiteral("-c"), QStringLiteral("S")}));
    }

    void installPathWithBlanks()
    {
        const QString dir = m_tmp.filePath(QStringLiteral("install dir"));
        writeFile(dir + QLatin1String("/tool"), "#!/bin/sh\n", true);
        ChecksumDefinition::setInstallPath(dir);
        writeDefinitions(group("1", "x", "%I/tool --flag=%I %f"));
        QStringList errors;
        const auto all = ChecksumDefinition::getChecksumDefinitions(errors);
        QCOMPARE(errors, QStringList());
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all.front()->createCommand(), dir + QLatin1String("/tool"));
        QCOMPARE(all.front()->getCreateArguments({QStringLiteral("F")}),
            (QStringList {QLatin1String("--flag=") + dir, QStringLiteral("F")}));
    }

    void absolutePathWithExtension()
    {
        // Only wintool.exe exists. The parser resolves the extensionless absolute path to it and
        // stores the name with the extension.
        const QString base = m_tmp.filePath(QStringLiteral("wintool"));
        writeFile(base + QLatin1String(".exe"), "#!/bin/sh\n", true);
        writeDefinitions(group("1", "x", base.toUtf8()));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all.front()->createCommand(), base + QLatin1String(".exe"));
    }

    void groupValidation()
    {
        const QByteArray noId = "[Checksum Definition #noid]\nName=No id\noutput-file=a\nfile-patterns=a\n"
                                "create-command=sha256sum\nverify-command=sha256sum -c\n\n";
        const QByteArray noOutput = "[Checksum Definition #noout]\nid=noout\nfile-patterns=a\n"
                                    "create-command=sha256sum\nverify-command=sha256sum -c\n\n";
        const QByteArray noPatterns = "[Checksum Definition #nopat]\nid=nopat\noutput-file=a\n"
                                      "create-command=sha256sum\nverify-command=sha256sum -c\n\n";
        const QByteArray noVerify = "[Checksum Definition #nover]\nid=nover\noutput-file=a\nfile-patterns=a\n"
                                    "create-command=sha256sum\n\n";
        const QByteArray noLabel = "[Checksum Definition #nolabel and more]\nid=nolabel\noutput-file=a\n"
                                   "file-patterns=a\ncreate-command=sha256sum\nverify-command=sha256sum -c\n\n";
        // Only groups whose name starts with "Checksum Definition" are read. This complete group
        // is skipped without any message.
        const QByteArray other = "[Other group]\nid=other\noutput-file=a\nfile-patterns=a\n"
                                 "create-command=sha256sum\nverify-command=sha256sum -c\n\n";
        // Definitions keep file order, and each incomplete group is dropped with one message in
        // that order. A missing Name makes the id the label, and extra text after the # in a group
        // name does not matter. A group without an id is named by its group name in the message.
        writeDefinitions(group("1", "first", "sha256sum") + noId + noOutput + other + noPatterns + noVerify + noLabel
            + group("9", "last", "sha1sum"));

        // Errors are appended, so the preset entry must stay at the front.
        QStringList errors {QStringLiteral("kept")};
        const auto all = ChecksumDefinition::getChecksumDefinitions(errors);
        QStringList ids;
        for (const auto &d : all) {
            ids.append(d->id());
        }
        QCOMPARE(ids, (QStringList {QStringLiteral("first"), QStringLiteral("nolabel"), QStringLiteral("last")}));
        QCOMPARE(errors,
            (QStringList {
                QStringLiteral("kept"),
                QStringLiteral("Error in checksum definition Checksum Definition #noid: 'id' entry is empty/missing"),
                QStringLiteral("Error in checksum definition noout: 'output-file' entry is empty/missing"),
                QStringLiteral("Error in checksum definition nopat: 'file-patterns' entry is empty/missing"),
                QStringLiteral("Error in checksum definition nover: 'verify-command' entry is empty/missing"),
            }));
        // The comma-separated file-patterns value comes back as two entries, without the blank
        // after the comma.
        QCOMPARE(all[0]->label(), QStringLiteral("Label of first"));
        QCOMPARE(all[0]->outputFileName(), QStringLiteral("first.txt"));
        QCOMPARE(all[0]->patterns(), (QStringList {QStringLiteral(".*\\.sha256sum"), QStringLiteral("first\\.txt")}));
        QCOMPARE(all[1]->label(), QStringLiteral("nolabel"));
    }

    void defaultDefinition()
    {
        writeDefinitions(
            group("1", "first", "sha1sum") + group("2", "sha256sum", "sha256sum") + group("3", "third", "sha256sum"));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        QCOMPARE(all.size(), size_t(3));
        // Nothing stored: the default id "sha256sum".
        QCOMPARE(ChecksumDefinition::getDefaultChecksumDefinition(all), all[1]);

        // Storing writes checksum-definition-id into the application's rc file, which later
        // lookups read back.
        ChecksumDefinition::setDefaultChecksumDefinition(all[2]);
        QVERIFY(readFile(configDir() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1String("rc"))
                .contains("checksum-definition-id=third"));
        QCOMPARE(ChecksumDefinition::getDefaultChecksumDefinition(all), all[2]);

        // A null definition leaves the stored id untouched, so the earlier choice of third still
        // applies.
        ChecksumDefinition::setDefaultChecksumDefinition(nullptr);
        QCOMPARE(ChecksumDefinition::getDefaultChecksumDefinition(all), all[2]);

        // Case matters; no match gives the first definition.
        ChecksumDefinition::setDefaultChecksumDefinition(std::shared_ptr<ChecksumDefinition>(
            definition(QStringLiteral("first"), all).get(), [](ChecksumDefinition *) { }));
        // The rc file now holds THIRD, which matches no id because the comparison is
        // case-sensitive, so the first definition is returned.
        writeFile(configDir() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1String("rc"),
            "[ChecksumOperations]\nchecksum-definition-id=THIRD\n");
        QCOMPARE(ChecksumDefinition::getDefaultChecksumDefinition(all), all[0]);
        // With no definitions at all the result is a null pointer.
        QCOMPARE(ChecksumDefinition::getDefaultChecksumDefinition({}), nullptr);
    }

    void startWithRecorder_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("arguments"); // NUL-terminated, as recorded
        QTest::addColumn<QByteArray>("input");

        // "-rf" starts with a dash, café has a non-ASCII character that becomes two UTF-8 bytes,
        // and /abs/-x is absolute with a dash after a slash.
        const QStringList names = {QStringLiteral("-rf"), QStringLiteral("caf\u00e9.txt"), QStringLiteral("/abs/-x")};
        // On the command line a relative name beginning with '-' gets ./, so a tool cannot read it
        // as an option. Absolute and other names pass unchanged, encoded as UTF-8.
        QTest::newRow("on the command line: no name becomes an option")
            << QByteArray(" --tag %f --") << names << bytes("--tag\0./-rf\0caf\xc3\xa9.txt\0/abs/-x\0--\0")
            << QByteArray();
        // On standard input the names are written exactly as spelled, without ./, and the tool
        // receives only -c as an argument.
        QTest::newRow("newline-separated, bytes as spelled")
            << QByteArray(" -c") << names << bytes("-c\0") << QByteArray("-rf\ncaf\xc3\xa9.txt\n/abs/-x\n");
        QTest::newRow("NUL-separated") << QByteArray(" -c") << names << bytes("-c\0")
                                       << bytes("-rf\0caf\xc3\xa9.txt\0/abs/-x\0");
        // With no files, standard input is still opened and ends at once, so the recorded input is
        // empty.
        QTest::newRow("no files on stdin") << QByteArray(" -c") << QStringList() << bytes("-c\0") << QByteArray();
    }

    void startWithRecorder()
    {
        QFETCH(QByteArray, command);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, arguments);
        QFETCH(QByteArray, input);
        const QByteArray tag = QTest::currentDataTag();
        // The prefix is chosen from the data tag. Newline rows get |, NUL and no-files rows get
        // 0|, and command-line rows get none.
        const QByteArray prefix = tag.startsWith("newline")       ? "|"
            : tag.startsWith("NUL") || tag.startsWith("no files") ? "0|"
                                                                  : "";

        // Create and verify use the same command, so both runs in the loop must record the same
        // bytes.
        writeDefinitions(
            group("1", "rec", prefix + m_recorder.toUtf8() + command, prefix + m_recorder.toUtf8() + command));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        QCOMPARE(all.size(), size_t(1));
        // Old recordings are removed so that a leftover file from an earlier row cannot satisfy
        // the comparison.
        QFile::remove(m_recorder + QLatin1String(".args"));
        QFile::remove(m_recorder + QLatin1String(".stdin"));

        for (const bool create : {true, false}) {
            QProcess process;
            const bool started = create ? all.front()->startCreateCommand(&process, files)
                                        : all.front()->startVerifyCommand(&process, files);
            QVERIFY(started);
            QVERIFY(process.waitForFinished(Vemo::Test::scaledMs(30000)));
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(readFile(m_recorder + QLatin1String(".args")), arguments);
            QCOMPARE(readFile(m_recorder + QLatin1String(".stdin")), input);
        }
    }

    void refusedNames_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QString>("name");
        // A name containing the separator of its method is refused, because on standard input it
        // would read as two names.
        QTest::newRow("line feed, newline-separated") << QByteArray("|") << QStringLiteral("a\nb");
        QTest::newRow("NUL, NUL-separated")
            << QByteArray("0|") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    }

    void refusedNames()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QString, name);
        writeDefinitions(group("1", "rec", prefix + m_recorder.toUtf8(), prefix + m_recorder.toUtf8()));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        QCOMPARE(all.size(), size_t(1));
        LogCapture capture({libraryCategory});
        QProcess process;
        // The whole call fails before anything starts, even though the first name is valid.
        QVERIFY(!all.front()->startCreateCommand(&process, {QStringLiteral("ok"), name}));
        QCOMPARE(process.state(), QProcess::NotRunning);
        QCOMPARE(process.error(), QProcess::UnknownError); // never tried to start
        QVERIFY(capture.contains(QStringLiteral("refusing a file name that contains the separator")));
    }

    void lineFeedOnCommandLineIsFine()
    {
        writeDefinitions(group("1", "rec", m_recorder.toUtf8(), m_recorder.toUtf8()));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        LogCapture capture({libraryCategory});
        QProcess process;
        // Without a stdin prefix the line feed stays inside a single argument, so nothing is
        // refused.
        QVERIFY(all.front()->startCreateCommand(&process, {QStringLiteral("a\nb")}));
        QVERIFY(process.waitForFinished(Vemo::Test::scaledMs(30000)));
        QCOMPARE(readFile(m_recorder + QLatin1String(".args")), bytes("a\nb\0"));
        // The command and its arguments are items of their own, quoted by the debug stream.
        QCOMPARE(capture.messages(libraryCategory),
            QStringList {QStringLiteral("Starting:  \"%1\"   \"a\\nb\"").arg(m_recorder)});
    }

    void nullProcess()
    {
        writeDefinitions(group("1", "x", "sha256sum"));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        LogCapture capture({libraryCategory});
        // A null QProcess makes both start functions return false and log one message each, naming
        // the full function signature.
        QVERIFY(!all.front()->startCreateCommand(nullptr, {}));
        QVERIFY(!all.front()->startVerifyCommand(nullptr, {}));
        QCOMPARE(capture.messages(libraryCategory),
            (QStringList {QStringLiteral("bool Vemo::ChecksumDefinition::startCreateCommand(QProcess *, const "
                                         "QStringList &) const: process == NULL"),
                QStringLiteral("bool Vemo::ChecksumDefinition::startVerifyCommand(QProcess *, const "
                               "QStringList &) const: process == NULL")}));
    }

    void realSha256sum()
    {
        // Skips instead of failing on machines without sha256sum, since this slot runs the real
        // tool.
        if (QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty()) {
            QSKIP("sha256sum is not installed");
        }
        writeDefinitions(group("1", "sha256sum", "sha256sum %f", "sha256sum -c"));
        const auto all = ChecksumDefinition::getChecksumDefinitions();
        QCOMPARE(all.size(), size_t(1));

        const QString dir = m_tmp.filePath(QStringLiteral("data"));
        const QByteArray content = "checksum me\n";
        // A name starting with a dash and one with a non-ASCII character check the ./ prefix and
        // the UTF-8 encoding against the real tool.
        writeFile(dir + QLatin1String("/-dash.txt"), content);
        writeFile(dir + QStringLiteral("/caf\u00e9.txt"), content);

        QProcess create;
        create.setWorkingDirectory(dir);
        QVERIFY(
            all.front()->startCreateCommand(&create, {QStringLiteral("-dash.txt"), QStringLiteral("caf\u00e9.txt")}));
        QVERIFY(create.waitForFinished(Vemo::Test::scaledMs(30000)));
        QVERIFY2(create.exitCode() == 0, create.readAllStandardError().constData());
        const QByteArray sums = create.readAllStandardOutput();
        const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        // sha256sum prints the hash, two blanks and the name as passed, so the first line shows
        // ./-dash.txt.
        QCOMPARE(sums, hash + "  ./-dash.txt\n" + hash + "  caf\xc3\xa9.txt\n");

        // The sums go into the definition's output file, sha256sum.txt for this id, which the
        // verify command then receives as its only file.
        writeFile(dir + QLatin1Char('/') + all.front()->outputFileName(), sums);
        QProcess verify;
        verify.setWorkingDirectory(dir);
        QVERIFY(all.front()->startVerifyCommand(&verify, {all.front()->outputFileName()}));
        QVERIFY(verify.waitForFinished(Vemo::Test::scaledMs(30000)));
        QCOMPARE(verify.exitCode(), 0);
        // Verification succeeds only if both names round-trip through the sums file exactly as
        // written, prefix included.
        QCOMPARE(verify.readAllStandardOutput(), QByteArray("./-dash.txt: OK\ncaf\xc3\xa9.txt: OK\n"));
    }
};

QTEST_GUILESS_MAIN(ChecksumTest)
#include "tst_checksum.moc"
