#include <Vemo/engine/checksumdefinition.h>
#include <Vemo/engine/checksumdefinition_p.h>

#include <Vemo/engine/exception.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/platform/tvshell.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gpg-error.h>

#include <exception>

using namespace Vemo;

namespace {

// Used as a regular expression anchored at the start, so any group whose name begins with this
// text is read as a definition.
const char checksumDefinitionGroupPattern[] = "^Checksum Definition #";
const char defaultsGroupName[] = "ChecksumOperations";
const char defaultIdKey[] = "checksum-definition-id";
// Used when the defaults group has no entry. If no definition has the configured id, the first
// definition read is chosen.
const char defaultId[] = "sha256sum";

const char filesPlaceholder[] = "__files_go_here__";
const char pathPlaceholder[] = "__path_goes_here__";

QMutex installPathMutex;
QString storedInstallPath;

class ChecksumDefinitionError : public Vemo::Exception
{
public:
    // Carries GPG_ERR_INV_PARAMETER and a message of the form "Error in checksum definition <id>:
    // <message>".
    ChecksumDefinitionError(const QString &id, const QString &message)
        : Vemo::Exception(GPG_ERR_INV_PARAMETER, tvi18n("Error in checksum definition %1: %2", id, message),
              GpgME::Exception::MessageOnly)
    { }
};

// Resolves the first word of a command. A relative word is looked up on PATH by its file name
// alone, so "tools/sha256sum" searches for "sha256sum". An absolute word is taken if it exists;
// otherwise ".exe", ".bat", ".bin" and ".cmd" are appended and tried in that order. The result is
// empty when nothing matches.
QString findExecutable(const QString &word)
{
    const QFileInfo info(word);
    if (info.isRelative()) {
        return QStandardPaths::findExecutable(info.fileName());
    }
    if (QFileInfo::exists(word)) {
        return word;
    }
    for (const char *extension : {"exe", "bat", "bin", "cmd"}) {
        const QString candidate = word + u'.' + QLatin1String(extension);
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

} // namespace

ParsedChecksumCommand Vemo::parseChecksumCommand(const QString &command, const QString &id, const QString &key)
{
    ParsedChecksumCommand result;
    QString text = command;
    // A leading "0|" passes the names NUL-separated on stdin and a leading "|" passes them
    // newline-separated. The prefix is cut off before splitting.
    if (text.startsWith(QLatin1String("0|"))) {
        result.method = ChecksumDefinition::NulSeparatedOnStdin;
        text.remove(0, 2);
    } else if (text.startsWith(u'|')) {
        result.method = ChecksumDefinition::NewlineSeparatedOnStdin;
        text.remove(0, 1);
    }
    // With names on stdin a %f has nothing to stand for on the command line, so the two together
    // are rejected.
    if (result.method != ChecksumDefinition::OnCommandLine && text.contains(QLatin1String("%f"))) {
        throw ChecksumDefinitionError(id, tvi18n("Cannot use both %f and | in '%1'", key));
    }

    // The splitter must never see "%", and an install path with blanks must stay one word.
    text.replace(QLatin1String("%f"), QLatin1String(filesPlaceholder));
    text.replace(QLatin1String("%I"), QLatin1String(pathPlaceholder));

    // errors is checked only after the words are restored and expanded. FoundMeta or BadQuoting
    // throws, whatever words came back.
    TvShell::Errors errors = TvShell::NoError;
    QStringList words = TvShell::splitArgs(text, TvShell::TildeExpand | TvShell::AbortOnMeta, &errors);
    for (QString &word : words) {
        word.replace(QLatin1String(filesPlaceholder), QLatin1String("%f"));
    }
    if (std::any_of(words.cbegin(), words.cend(),
            [](const QString &word) { return word.contains(QLatin1String(pathPlaceholder)); })) {
        const QString path = ChecksumDefinition::installPath();
        for (QString &word : words) {
            word.replace(QLatin1String(pathPlaceholder), path);
        }
    }
    if (errors == TvShell::FoundMeta) {
        throw ChecksumDefinitionError(id, tvi18n("'%1' too complex (would need shell)", key));
    }
    if (errors == TvShell::BadQuoting) {
        throw ChecksumDefinitionError(id, tvi18n("Quoting error in '%1' entry", key));
    }

    qCDebug(vemoLogCategory) << "ChecksumDefinition[" << id << "]" << words;

    // An empty or blank command gives no words and is reported as empty or missing.
    if (words.isEmpty()) {
        throw ChecksumDefinitionError(id, tvi18n("'%1' entry is empty/missing", key));
    }
    result.executable = findExecutable(words.front());
    if (result.executable.isEmpty()) {
        throw ChecksumDefinitionError(id, tvi18n("'%1' empty or not found", key));
    }
    // Searching from index 1 keeps the executable out of the marker test, and only the first %f
    // splits the words; any later %f stays in the postfix unchanged. Worked example: "%I/sha256sum
    // -b %f --tag" yields the executable under the install path, prefix ["-b"] and postfix
    // ["--tag"]. Without %f, every word after the executable is prefix.
    const qsizetype marker = words.indexOf(QLatin1String("%f"), 1);
    if (marker < 0) {
        result.prefix = words.mid(1);
    } else {
        result.prefix = words.mid(1, marker - 1);
        result.postfix = words.mid(marker + 1);
    }

    switch (result.method) {
    case ChecksumDefinition::NulSeparatedOnStdin:
        qCDebug(vemoLogCategory) << "ChecksumDefinition[" << id << "]"
                                 << "find -print0 | " << result.executable << result.prefix;
        break;
    case ChecksumDefinition::NewlineSeparatedOnStdin:
        qCDebug(vemoLogCategory) << "ChecksumDefinition[" << id << "]"
                                 << "find | " << result.executable << result.prefix;
        break;
    case ChecksumDefinition::OnCommandLine:
        qCDebug(vemoLogCategory) << "ChecksumDefinition[" << id << "]" << result.executable << result.prefix << "%f"
                                 << result.postfix;
        break;
    }
    return result;
}

namespace {

// A definition read from one configuration group.
class TvConfigBasedChecksumDefinition : public ChecksumDefinition
{
public:
    // The id is read untranslated and Name through readEntry. An empty Name leaves the label equal
    // to the id through the base constructor.
    explicit TvConfigBasedChecksumDefinition(const TvConfigGroup &group)
        : ChecksumDefinition(group.readEntryUntranslated("id"), group.readEntry("Name", QString()),
              group.readEntry("output-file", QString()), group.readEntry("file-patterns", QStringList()))
    {
        // These checks run in order and the first failure throws out of the constructor, so this
        // group yields no definition. A missing id is reported under the group name, since there
        // is no id to name it by.
        if (id().isEmpty()) {
            throw ChecksumDefinitionError(group.name(), tvi18n("'id' entry is empty/missing"));
        }
        if (outputFileName().isEmpty()) {
            throw ChecksumDefinitionError(id(), tvi18n("'output-file' entry is empty/missing"));
        }
        if (patterns().isEmpty()) {
            throw ChecksumDefinitionError(id(), tvi18n("'file-patterns' entry is empty/missing"));
        }
        // Both commands are required: an empty entry throws, so a group with only a create-command
        // is rejected as a whole.
        const ParsedChecksumCommand create = parseChecksumCommand(
            group.readEntry("create-command", QString()), id(), QStringLiteral("create-command"));
        m_createCommand = create.executable;
        m_createPrefixArguments = create.prefix;
        m_createPostfixArguments = create.postfix;
        setCreateArgumentPassingMethod(create.method);

        const ParsedChecksumCommand verify = parseChecksumCommand(
            group.readEntry("verify-command", QString()), id(), QStringLiteral("verify-command"));
        m_verifyCommand = verify.executable;
        m_verifyPrefixArguments = verify.prefix;
        m_verifyPostfixArguments = verify.postfix;
        setVerifyArgumentPassingMethod(verify.method);
    }

    QString getCreateCommand() const override { return m_createCommand; }
    QString getVerifyCommand() const override { return m_verifyCommand; }
    // files lands between the words before and after %f. For stdin methods the callers pass an
    // empty list, which leaves only prefix and postfix.
    QStringList getCreateArguments(const QStringList &files) const override
    {
        return m_createPrefixArguments + files + m_createPostfixArguments;
    }
    QStringList getVerifyArguments(const QStringList &files) const override
    {
        return m_verifyPrefixArguments + files + m_verifyPostfixArguments;
    }

private:
    QString m_createCommand;
    QString m_verifyCommand;
    QStringList m_createPrefixArguments;
    QStringList m_createPostfixArguments;
    QStringList m_verifyPrefixArguments;
    QStringList m_verifyPostfixArguments;
};

// A relative name starting with "-" would be read as an option of the tool.
QStringList safeCommandLineNames(const QStringList &files)
{
    QStringList result;
    result.reserve(files.size());
    for (const QString &file : files) {
        // Worked example: "-v.txt" becomes "./-v.txt", while "/tmp/-v.txt" and "a-b" stay as they
        // are.
        result.append(file.startsWith(u'-') ? QLatin1String("./") + file : file);
    }
    return result;
}

// operation only names the caller in warnings. Stdin methods need the process started and open for
// writing before the names can be written, hence the two paths below.
bool startChecksumProcess(QProcess *process, const char *operation, const QString &command,
    const QStringList &arguments, const QStringList &files, ChecksumDefinition::ArgumentPassingMethod method)
{
    if (!process) {
        qCWarning(vemoLogCategory, "%s: process == NULL", operation);
        return false;
    }
    // One name per line (or per NUL) only works when no name holds the separator itself.
    const QChar separator = method == ChecksumDefinition::NulSeparatedOnStdin ? QChar(u'\0') : QChar(u'\n');
    if (method != ChecksumDefinition::OnCommandLine
        && std::any_of(files.cbegin(), files.cend(), [separator](const QString &f) { return f.contains(separator); })) {
        qCWarning(vemoLogCategory, "%s: refusing a file name that contains the separator of the names (%s)", operation,
            method == ChecksumDefinition::NulSeparatedOnStdin ? "a NUL byte" : "a line feed");
        return false;
    }

    qCDebug(vemoLogCategory) << "Starting: " << command << " " << arguments.join(u' ');

    // With names on the command line the process is started read-only and true is returned at
    // once. Whether it really started shows later through QProcess.
    if (method == ChecksumDefinition::OnCommandLine) {
        process->start(command, arguments, QIODevice::ReadOnly);
        return true;
    }
    process->start(command, arguments, QIODevice::ReadWrite);
    // Waits up to 30 seconds for the tool to start, since nothing can be written to it before
    // that.
    if (!process->waitForStarted(30000)) {
        return false;
    }
    // The names as the file system spells them: no re-composition of accented letters.
    QByteArray buffer;
    const char terminator = method == ChecksumDefinition::NulSeparatedOnStdin ? '\0' : '\n';
    for (const QString &file : files) {
        buffer += QFile::encodeName(file);
        // Every name, the last one included, is followed by the terminator: "a" and "b" with NUL
        // become "a\0b\0".
        buffer += terminator;
    }
    if (process->write(buffer) != buffer.size()) {
        return false;
    }
    // Closing stdin signals end of input, so the tool knows the list is complete.
    process->closeWriteChannel();
    return true;
}

} // namespace

class ChecksumDefinition::Private
{
public:
    QString id;
    QString label;
    QString outputFileName;
    QStringList patterns;
    // Both stay on the command line until a derived constructor sets the parsed method.
    ArgumentPassingMethod createMethod = OnCommandLine;
    ArgumentPassingMethod verifyMethod = OnCommandLine;
};

// An empty label falls back to the id.
ChecksumDefinition::ChecksumDefinition(
    const QString &id, const QString &label, const QString &outputFileName, const QStringList &patterns)
    : d(new Private {id, label.isEmpty() ? id : label, outputFileName, patterns})
{ }

ChecksumDefinition::~ChecksumDefinition() = default;

QString ChecksumDefinition::id() const
{
    return d->id;
}

QString ChecksumDefinition::label() const
{
    return d->label;
}

QString ChecksumDefinition::outputFileName() const
{
    return d->outputFileName;
}

QStringList ChecksumDefinition::patterns() const
{
    return d->patterns;
}

ChecksumDefinition::ArgumentPassingMethod ChecksumDefinition::createArgumentPassingMethod() const
{
    return d->createMethod;
}

ChecksumDefinition::ArgumentPassingMethod ChecksumDefinition::verifyArgumentPassingMethod() const
{
    return d->verifyMethod;
}

void ChecksumDefinition::setCreateArgumentPassingMethod(ArgumentPassingMethod method)
{
    d->createMethod = method;
}

void ChecksumDefinition::setVerifyArgumentPassingMethod(ArgumentPassingMethod method)
{
    d->verifyMethod = method;
}

QString ChecksumDefinition::createCommand() const
{
    return getCreateCommand();
}

QString ChecksumDefinition::verifyCommand() const
{
    return getVerifyCommand();
}

// On the command line the names are made safe and placed between prefix and postfix. For stdin the
// arguments are built without names, and the unchanged names go to startChecksumProcess to be
// written.
bool ChecksumDefinition::startCreateCommand(QProcess *process, const QStringList &files) const
{
    const bool onCommandLine = d->createMethod == OnCommandLine;
    return startChecksumProcess(process,
        "bool Vemo::ChecksumDefinition::startCreateCommand(QProcess *, const QStringList &) const", getCreateCommand(),
        onCommandLine ? getCreateArguments(safeCommandLineNames(files)) : getCreateArguments({}), files,
        d->createMethod);
}

bool ChecksumDefinition::startVerifyCommand(QProcess *process, const QStringList &files) const
{
    const bool onCommandLine = d->verifyMethod == OnCommandLine;
    return startChecksumProcess(process,
        "bool Vemo::ChecksumDefinition::startVerifyCommand(QProcess *, const QStringList &) const", getVerifyCommand(),
        onCommandLine ? getVerifyArguments(safeCommandLineNames(files)) : getVerifyArguments({}), files,
        d->verifyMethod);
}

QString ChecksumDefinition::installPath()
{
    const QMutexLocker locker(&installPathMutex);
    // Filled on first use from the application directory. Without a QCoreApplication the path
    // stays empty and the next call tries again; an empty path given to setInstallPath also lets
    // the next call derive it again.
    if (storedInstallPath.isEmpty()) {
        if (QCoreApplication::instance()) {
            storedInstallPath = QCoreApplication::applicationDirPath();
        } else {
            qCWarning(vemoLogCategory)
                << "checksumdefinition: installPath() called before QCoreApplication was constructed";
        }
    }
    return storedInstallPath;
}

void ChecksumDefinition::setInstallPath(const QString &path)
{
    const QMutexLocker locker(&installPathMutex);
    storedInstallPath = path;
}

std::vector<std::shared_ptr<ChecksumDefinition>> ChecksumDefinition::getChecksumDefinitions()
{
    // The errors collected by the other overload are dropped here.
    QStringList errors;
    return getChecksumDefinitions(errors);
}

std::vector<std::shared_ptr<ChecksumDefinition>> ChecksumDefinition::getChecksumDefinitions(QStringList &errors)
{
    // Definitions come from "libvemorarc" in the generic config location, while the default id is
    // read from the config that openConfig() gives without arguments.
    const TvSharedConfigPtr config = TvSharedConfig::openConfig(
        QStringLiteral("libvemorarc"), TvConfig::FullConfig, QStandardPaths::GenericConfigLocation);
    const QRegularExpression groupPattern {QLatin1String(checksumDefinitionGroupPattern)};
    QStringList groups = config->groupList();
    groups.removeIf([&groupPattern](const QString &name) { return !groupPattern.match(name).hasMatch(); });

    std::vector<std::shared_ptr<ChecksumDefinition>> result;
    result.reserve(groups.size());
    // Groups are read in the order groupList() gives them. Each is parsed on its own, so a broken
    // group costs only itself and its message goes to errors.
    for (const QString &name : std::as_const(groups)) {
        try {
            result.push_back(std::make_shared<TvConfigBasedChecksumDefinition>(TvConfigGroup(config, name)));
        } catch (const std::exception &e) {
            qDebug() << e.what();
            errors.append(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            errors.append(tvi18n("Caught unknown exception in group %1", name));
        }
    }
    return result;
}

std::shared_ptr<ChecksumDefinition> ChecksumDefinition::getDefaultChecksumDefinition(
    const std::vector<std::shared_ptr<ChecksumDefinition>> &definitions)
{
    const TvConfigGroup group(TvSharedConfig::openConfig(), QLatin1String(defaultsGroupName));
    // Worked example: with no entry the id is "sha256sum", so from [md5sum, sha256sum] the second
    // definition is returned. An id that names none of them gives the first definition, and an
    // empty list gives null.
    const QString id = group.readEntry(defaultIdKey, QString::fromLatin1(defaultId));
    if (!id.isEmpty()) {
        const auto it = std::find_if(definitions.cbegin(), definitions.cend(),
            [&id](const auto &definition) { return definition && definition->id() == id; });
        if (it != definitions.cend()) {
            return *it;
        }
    }
    return definitions.empty() ? nullptr : definitions.front();
}

void ChecksumDefinition::setDefaultChecksumDefinition(const std::shared_ptr<ChecksumDefinition> &definition)
{
    // A null definition leaves the stored default untouched.
    if (!definition) {
        return;
    }
    TvConfigGroup group(TvSharedConfig::openConfig(), QLatin1String(defaultsGroupName));
    group.writeEntry(defaultIdKey, definition->id(), TvConfigBase::Persistent);
    group.sync();
}
