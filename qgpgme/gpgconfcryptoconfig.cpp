#include <Vemo/qgpgme/gpgconfcryptoconfig_p.h>

#include <Vemo/qgpgme/cryptoconfignodes_p.h>

#include <Vemo/qgpgme/ldapserver.h>
#include <Vemo/qgpgme/qgpgme_debug_p.h>
#include <Vemo/qgpgme/stringlists_p.h>

#include <gpgme++/engineinfo.h>
#include <gpgme++/error.h>
#include <gpgme++/global.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gpg-error.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace QGpgME;
using namespace GpgME::Configuration;

namespace {

QString fromUtf8(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// gpgconf's types beyond the basic ones, numbered as in gpgconf.
constexpr int typeFilename = 32;
constexpr int typeLdapServer = 33;

// Parses "1,2,3" (blanks allowed around the numbers); false for anything else.
template<typename T>
bool parseNumberList(const QString &text, std::vector<T> *out)
{
    out->clear();
    if (text.trimmed().isEmpty()) {
        return true;
    }
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        const QString p = part.trimmed();
        if constexpr (std::is_signed_v<T>) {
            const int v = p.toInt(&ok, 10);
            out->push_back(v);
        } else {
            const uint v = p.startsWith(u'-') ? 0 : p.toUInt(&ok, 10);
            out->push_back(v);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

template<typename T>
QString joinNumbers(const std::vector<T> &values)
{
    QStringList parts;
    for (T v : values) {
        parts.append(QString::number(v));
    }
    return parts.join(u',');
}

// What an option holds, kept apart from its component so that it survives a reload. An unset
// option (no argument) holds nothing.
struct OptionValue
{
    bool set = false;
    unsigned int count = 0;
    std::vector<std::string> strings;
    std::vector<int> ints;
    std::vector<unsigned int> uints;

    bool operator==(const OptionValue &) const = default;
};

OptionValue valueOf(const Option &option, const Argument &argument)
{
    OptionValue value;
    if (argument.isNull()) {
        return value;
    }
    value.set = true;
    switch (option.alternateType()) {
    case NoType:
        value.count = argument.numberOfTimesSet();
        break;
    case IntegerType:
        value.ints = argument.intValues();
        break;
    case UnsignedIntegerType:
        value.uints = argument.uintValues();
        break;
    default:
        for (const char *s : argument.stringValues()) {
            value.strings.emplace_back(s ? s : "");
        }
    }
    return value;
}

// Puts value back into option as a change not yet written.
void restore(Option option, const OptionValue &value)
{
    if (!value.set) {
        option.resetToDefaultValue();
        return;
    }
    const bool list = option.flags() & List;
    switch (option.alternateType()) {
    case NoType:
        option.setNewValue(list ? option.createNoneListArgument(value.count) : option.createNoneArgument(true));
        break;
    case IntegerType:
        option.setNewValue(list || value.ints.empty() ? option.createIntListArgument(value.ints)
                                                      : option.createIntArgument(value.ints.front()));
        break;
    case UnsignedIntegerType:
        option.setNewValue(list || value.uints.empty() ? option.createUIntListArgument(value.uints)
                                                       : option.createUIntArgument(value.uints.front()));
        break;
    default:
        option.setNewValue(list || value.strings.empty() ? option.createStringListArgument(value.strings)
                                                         : option.createStringArgument(value.strings.front()));
    }
}

// ---- talking to gpgconf ----

// What one run of gpgconf answered.
struct GpgconfAnswer
{
    // gpgconf ran to its end (else it could not be started or did not finish).
    bool ran = false;
    bool ok = false;
    QByteArray output;
    // What gpgconf said on its error output, for the log.
    QString message;
};

enum class Tool {
    Gpgconf,
    ConnectAgent,
};

// Runs gpgconf (the one gpgme uses) or the gpg-connect-agent beside it with arguments, for the
// engine's home unless homeDir is given, input on its standard input. The wait is a hang guard
// only: gpgconf itself only starts the components for their option tables.
GpgconfAnswer runTool(Tool tool, QStringList arguments, const QByteArray &input, const QString &homeDir = QString())
{
    const GpgME::EngineInfo info = GpgME::engineInfo(GpgME::GpgConfEngine);
    const QString gpgconf = fromUtf8(info.fileName());
    QString program = gpgconf.isEmpty() ? QStringLiteral("gpgconf") : gpgconf;
    if (tool == Tool::ConnectAgent) {
        program = gpgconf.isEmpty() ? QStringLiteral("gpg-connect-agent")
                                    : QFileInfo(gpgconf).dir().filePath(QStringLiteral("gpg-connect-agent"));
    }
    const QString home = homeDir.isEmpty() ? fromUtf8(info.homeDirectory()) : homeDir;
    if (!home.isEmpty()) {
        arguments.prepend(home);
        arguments.prepend(QStringLiteral("--homedir"));
    }
    GpgconfAnswer answer;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        answer.message = process.errorString();
        return answer;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        answer.message = QFileInfo(program).fileName() + QStringLiteral(" did not finish");
        return answer;
    }
    answer.output = process.readAllStandardOutput();
    answer.message = QString::fromUtf8(process.readAllStandardError()).trimmed();
    answer.ran = process.exitStatus() == QProcess::NormalExit;
    answer.ok = answer.ran && process.exitCode() == 0;
    return answer;
}

GpgconfAnswer runGpgconf(const QStringList &arguments, const QByteArray &input, const QString &homeDir = QString())
{
    return runTool(Tool::Gpgconf, arguments, input, homeDir);
}

// gpg-agent's answer to command, with no agent started for it; none when no agent could be asked.
std::optional<QByteArray> askAgent(const QString &command)
{
    const GpgconfAnswer answer
        = runTool(Tool::ConnectAgent, {QStringLiteral("--no-autostart"), command, QStringLiteral("/bye")}, {});
    if (!answer.ok) {
        return std::nullopt;
    }
    return answer.output.trimmed();
}

// Whether gpg-agent runs a card daemon now.
bool cardDaemonRunning()
{
    const std::optional<QByteArray> answer = askAgent(QStringLiteral("GETINFO scd_running"));
    return answer && answer->split('\n').constLast().startsWith("OK");
}

// Waits until gpg-agent reaches a card daemon other than the one with process id ended (none: any
// that answers) after that daemon was told to end (a restart for new options, or gpg-agent's own
// reload). gpg-agent 2.2 goes on handing card commands to an ended daemon ("Broken pipe") until
// its next check of its children, up to about four seconds later; neither its reload nor another
// kill of the daemon makes it look sooner. The limit is a hang guard only.
void waitForCardAccess(const QByteArray &ended = QByteArray())
{
    QElapsedTimer waited;
    waited.start();
    QByteArray lastError;
    while (waited.elapsed() < 20000) {
        const std::optional<QByteArray> answer = askAgent(QStringLiteral("SCD GETINFO pid"));
        if (!answer) {
            // No agent: nothing to wait for.
            return;
        }
        if (answer->startsWith("D ")) {
            if (ended.isEmpty() || !answer->startsWith("D " + ended + '\n')) {
                return;
            }
            lastError.clear();
        } else {
            // The agent's first answers after its daemon ended can be other errors than "Broken
            // pipe"; an error that stays (no card daemon to be had, say) is the agent's state.
            const QByteArray error = answer->split('\n').constLast();
            bool number = false;
            const uint code = error.startsWith("ERR ") ? error.split(' ').value(1).toUInt(&number) : 0;
            if (gpg_err_code(code) != GPG_ERR_EPIPE && error == lastError) {
                return;
            }
            lastError = error;
        }
        QThread::msleep(20);
    }
    qCWarning(QGPGME_LOG) << "CryptoConfig::sync: gpg-agent did not reach the card daemon again";
}

// Restarts the card daemon so that it reads its new options (gpgconf's run-time change of it, as
// its --kill, ends it through gpg-agent). A daemon that does not run reads them when it starts.
void restartCardDaemon()
{
    if (!cardDaemonRunning()) {
        return;
    }
    const std::optional<QByteArray> pid = askAgent(QStringLiteral("SCD GETINFO pid"));
    const GpgconfAnswer kill = runGpgconf({QStringLiteral("--kill"), QStringLiteral("scdaemon")}, {});
    if (!kill.ok) {
        qCWarning(QGPGME_LOG).noquote() << "CryptoConfig::sync: the card daemon could not be restarted:"
                                        << kill.message;
        return;
    }
    waitForCardAccess(pid && pid->startsWith("D ") ? pid->split('\n').constFirst().mid(2) : QByteArray());
}

// The string values of an option line of gpgconf's listing: each without its '"' marker and
// with its percent escapes decoded.
std::vector<std::string> listedStrings(const QByteArray &valueField)
{
    std::vector<std::string> out;
    if (valueField.isEmpty()) {
        return out;
    }
    for (QByteArray value : valueField.split(',')) {
        if (value.startsWith('"')) {
            value.remove(0, 1);
        }
        out.push_back(QByteArray::fromPercentEncoding(value).toStdString());
    }
    return out;
}

// The string values gpgconf lists for each option in listing (gpgconf --list-options).
std::map<std::string, std::vector<std::string>> listedStringOptions(const QByteArray &listing)
{
    std::map<std::string, std::vector<std::string>> out;
    for (const QByteArray &line : listing.split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() > 9) {
            out[fields.at(0).toStdString()] = listedStrings(fields.at(9));
        }
    }
    return out;
}

bool isBlank(char c)
{
    // The characters gpgconf trims at both ends of a value it reads from a file.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text to give gpgconf for a value it listed, so that it lists exactly that value again.
// gpgconf trims blanks at both ends of a value it reads from the file, then takes off a leading
// '"' and then a closing one. So a value that is empty or starts with a blank or a '"' gets a
// leading '"', and a closing one too when it is empty or ends in a blank or a '"' (which gives
// hand-written `ldapserver ""`, `ldapserver " b.example:389:::: "` and `ldapserver ""x.example`
// back as they were written).
QByteArray asListed(const QByteArray &value)
{
    if (!value.isEmpty() && !isBlank(value.front()) && !isBlank(value.back()) && !value.startsWith('"')) {
        return value;
    }
    if (value.isEmpty() || isBlank(value.back()) || value.endsWith('"')) {
        return '"' + value + '"';
    }
    return '"' + value;
}

// How gpgconf reads a value from a line of the component's file: blanks at both ends trimmed, then
// a leading '"' taken off and after it a closing one.
QByteArray readAsGpgconf(QByteArray text)
{
    while (!text.isEmpty() && isBlank(text.front())) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && isBlank(text.back())) {
        text.chop(1);
    }
    if (text.startsWith('"')) {
        text.remove(0, 1);
        if (text.endsWith('"')) {
            text.chop(1);
        }
    }
    return text;
}

// The texts the file of component holds for the values gpgconf lists for option (listed), one
// each, in order; empty unless the file's lines of the option read as exactly these values.
std::vector<QByteArray> fileTexts(const QString &component, const char *option, const std::vector<std::string> &listed)
{
    const GpgME::EngineInfo info = GpgME::engineInfo(GpgME::GpgConfEngine);
    const QString home = info.homeDirectory() ? fromUtf8(info.homeDirectory()) : fromUtf8(GpgME::dirInfo("homedir"));
    QFile file(QDir(home).filePath(component + QStringLiteral(".conf")));
    if (home.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<QByteArray> texts;
    for (QByteArray line : file.readAll().split('\n')) {
        while (!line.isEmpty() && isBlank(line.front())) {
            line.remove(0, 1);
        }
        qsizetype end = 0;
        while (end < line.size() && !isBlank(line.at(end))) {
            ++end;
        }
        if (line.startsWith('#') || line.left(end) != option) {
            continue;
        }
        // The name ends at a space or tab; other blanks (a vertical tab, say) belong to the text,
        // which gpgconf trims when it reads it, and are kept.
        QByteArray text = line.mid(end);
        while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove(0, 1);
        }
        if (readAsGpgconf(text).isEmpty() && !text.contains('"')) {
            // A line without a value: gpgconf lists nothing for it.
            continue;
        }
        texts.push_back(text);
    }
    if (texts.size() != listed.size()) {
        return {};
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (readAsGpgconf(texts[i]) != QByteArrayView(listed[i])) {
            return {};
        }
    }
    return texts;
}

// For each string of the pending change of option that is one of the values gpgconf lists for it
// now (now, in the file of component), the text that gives it back as it was: its own line's
// text in the file (each listed value's own once, in order), or, where the file does not read as
// gpgconf lists it, a text gpgconf lists as that value. Any other string is new text: an LDAP
// server's is written so that gpgconf lists it as it is, any other is given as it is (gpgconf's
// syntax applies: it trims and unquotes it).
std::vector<std::optional<QByteArray>> writtenAsListed(
    const QString &component, const Option &option, const std::vector<std::string> &now)
{
    const std::vector<std::string> wanted = valueOf(option, option.newValue()).strings;
    std::vector<std::optional<QByteArray>> out(wanted.size());
    std::vector<bool> used(now.size(), false);
    std::vector<QByteArray> texts;
    bool read = false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Each listed value's own text once, in order; a further copy of it takes the first's.
        std::size_t j = 0;
        while (j < now.size() && (used[j] || now[j] != wanted[i])) {
            ++j;
        }
        if (j == now.size()) {
            j = std::find(now.begin(), now.end(), wanted[i]) - now.begin();
        }
        if (j == now.size()) {
            const QByteArray text = QByteArray::fromStdString(wanted[i]);
            if (option.type() == typeLdapServer && !readAsGpgconf(text).isEmpty()) {
                // A server string is this library's own text, in a syntax where quotes and blanks are
                // no quoting: gpgconf is to list it exactly so. One that gpgconf reads as nothing
                // is given as it is, and refused.
                out[i] = asListed(text);
            }
            continue;
        }
        used[j] = true;
        if (!read) {
            texts = fileTexts(component, option.name(), now);
            read = true;
        }
        out[i] = texts.empty() ? asListed(QByteArray::fromStdString(wanted[i])) : texts[j];
    }
    return out;
}

// gpgconf's change line for the pending change of option, or nothing when a value cannot be
// given to gpgconf: a line break would end the line (or, escaped, start a new option in the
// component's file).
std::optional<QByteArray> changeLine(const Option &option, const std::vector<std::optional<QByteArray>> &asListed)
{
    QByteArray line = QByteArray(option.name()) + ':';
    const Argument value = option.newValue();
    if (value.isNull()) {
        // Back to the default: gpgconf removes the option from the file.
        return line + "16:";
    }
    line += "0:";
    QByteArrayList parts;
    switch (option.alternateType()) {
    case NoType:
        parts.append(QByteArray::number(option.flags() & List ? value.numberOfTimesSet() : 1u));
        break;
    case IntegerType:
        for (int v : value.intValues()) {
            parts.append(QByteArray::number(v));
        }
        break;
    case UnsignedIntegerType:
        for (unsigned int v : value.uintValues()) {
            parts.append(QByteArray::number(v));
        }
        break;
    default: {
        std::size_t i = 0;
        for (const char *s : value.stringValues()) {
            QByteArray bytes(s ? s : "");
            if (bytes.contains('\n')) {
                return std::nullopt;
            }
            if (const std::optional<QByteArray> &text = asListed.at(i++)) {
                bytes = *text;
            }
            QByteArray escaped = "\"";
            for (const char c : std::as_const(bytes)) {
                // gpgconf's field and list separators and its escape character; a carriage
                // return too, which gpgconf would trim as the end of its input line (a file with
                // CRLF line ends keeps it).
                if (c == '%' || c == ':' || c == ',' || c == '\r') {
                    escaped += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
                } else {
                    escaped += c;
                }
            }
            parts.append(escaped);
        }
    }
    }
    return line + parts.join(',');
}

} // namespace

// ---- group and component wrappers ----

class GpgConfCryptoConfigGroup : public _detail::CryptoConfigGroupOf<GpgConfCryptoConfigEntry>
{
public:
    GpgConfCryptoConfigGroup(const QString &componentName, const Option &groupLine)
        : mComponentName(componentName), mLine(groupLine)
    {
        if (!groupLine.isNull()) {
            mName = fromUtf8(groupLine.name());
            mDescription = fromUtf8(groupLine.description());
            mIconName = fromUtf8(groupLine.argumentName());
            mLevel = static_cast<CryptoConfigEntry::Level>(groupLine.level());
        } else {
            // Options before the first group line.
            mName = QStringLiteral("<nogroup>");
        }
    }

    QString name() const override { return mName; }
    QString description() const override { return mDescription; }
    QString path() const override { return mComponentName + u'/' + mName; }
    QString iconName() const override { return mIconName; }
    CryptoConfigEntry::Level level() const override { return mLevel; }

    QString mComponentName;
    Option mLine;
    QString mName;
    QString mDescription;
    QString mIconName;
    CryptoConfigEntry::Level mLevel = CryptoConfigEntry::Level_Basic;
};

class QGpgME::GpgConfCryptoConfigComponent : public _detail::CryptoConfigComponentOf<GpgConfCryptoConfigGroup>
{
public:
    explicit GpgConfCryptoConfigComponent(const Component &component)
        : mComponent(component), mName(fromUtf8(component.name())), mDescription(fromUtf8(component.description()))
    {
        GpgConfCryptoConfigGroup *current = nullptr;
        for (const Option &option : component.options()) {
            if (option.flags() & Group) {
                groups.push_back(std::make_unique<GpgConfCryptoConfigGroup>(mName, option));
                current = groups.back().get();
                continue;
            }
            if (!current) {
                groups.push_back(std::make_unique<GpgConfCryptoConfigGroup>(mName, Option()));
                current = groups.back().get();
            }
            current->entries.push_back(std::make_unique<GpgConfCryptoConfigEntry>(current->path(), option));
        }
    }

    void rebind(const Component &component)
    {
        // Keep the new component alive first: options only hold weak references to it.
        mComponent = component;
        forEachEntry([&component](GpgConfCryptoConfigEntry *entry) {
            const QByteArray name = entry->name().toUtf8();
            entry->rebind(component.isNull() ? Option() : component.option(name.constData()));
        });
    }

    bool isDirty() const
    {
        bool dirty = false;
        forEachEntry([&dirty](const GpgConfCryptoConfigEntry *entry) { dirty = dirty || entry->isDirty(); });
        return dirty;
    }

    QString name() const override { return mName; }
    QString description() const override { return mDescription; }
    QString iconName() const override { return {}; }

    Component mComponent;
    QString mName;
    QString mDescription;
};

// ---- the configuration ----

GpgConfCryptoConfig::GpgConfCryptoConfig()
{
    mLoadError = load();
}

GpgConfCryptoConfig::~GpgConfCryptoConfig() = default;

GpgME::Error GpgConfCryptoConfig::load()
{
    GpgME::Error error;
    const std::vector<Component> components = Component::load(error);
    if (error) {
        qCWarning(QGPGME_LOG) << "CryptoConfig::load: gpgconf failed:" << error.asString();
        return error;
    }
    for (const Component &component : components) {
        mComponents.push_back(std::make_unique<GpgConfCryptoConfigComponent>(component));
    }
    return {};
}

GpgME::Error GpgConfCryptoConfig::loadError() const
{
    return mLoadError;
}

QStringList GpgConfCryptoConfig::componentList() const
{
    return _detail::namesOf(mComponents);
}

CryptoConfigComponent *GpgConfCryptoConfig::component(const QString &name) const
{
    return _detail::findNamed(mComponents, name);
}

CryptoConfigEntry *GpgConfCryptoConfig::entry(const QString &componentName, const QString &entryName) const
{
    const GpgConfCryptoConfigComponent *c = _detail::findNamed(mComponents, componentName);
    return c ? c->findEntry(entryName) : nullptr;
}

namespace {

// A pending change of an option and the line that gives it to gpgconf.
struct Change
{
    GpgConfCryptoConfigEntry *entry = nullptr;
    OptionValue value;
    QByteArray line;
    // Which of the strings are written back as gpgconf listed them (writtenAsListed()).
    std::vector<bool> asListed;
};

using KeptChanges = std::vector<std::pair<GpgConfCryptoConfigEntry *, OptionValue>>;

void warnNotTaken(const GpgConfCryptoConfigEntry *entry, const QString &why)
{
    // The value itself stays out of the log: it may hold an LDAP password.
    qCWarning(QGPGME_LOG).nospace() << "CryptoConfig::sync: gpgconf did not take the new value of " << entry->path()
                                    << ": " << why;
}

QByteArray linesOf(const std::vector<Change> &changes)
{
    QByteArray lines;
    for (const Change &change : changes) {
        lines += change.line + '\n';
    }
    return lines;
}

// Whether gpgconf lists the strings of change as they were sent: a value written back as listed
// exactly so, and no new text as no value (gpgconf trims and unquotes it; a text of blanks or
// quotes only would leave an option without its argument in the file, which the component then
// reports on every run).
bool listsAsSent(const Change &change, const std::vector<std::string> &listed)
{
    const std::vector<std::string> &sent = change.value.strings;
    if (sent.size() != listed.size()) {
        return false;
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (change.asListed.at(i) ? listed[i] != sent[i] : !sent[i].empty() && listed[i].empty()) {
            return false;
        }
    }
    return true;
}

// The text of a component's file in the engine's home, as the real write would judge it; none
// when there is no such file, no value when it cannot be read (then gpgconf's answer for the real
// files decides).
std::optional<QByteArray> componentFile(const QString &component)
{
    const GpgconfAnswer dirs = runGpgconf({QStringLiteral("--list-dirs"), QStringLiteral("homedir")}, {});
    if (!dirs.ok) {
        return std::nullopt;
    }
    const QString home = QString::fromUtf8(QByteArray::fromPercentEncoding(dirs.output.trimmed()));
    QFile file(QDir(home).filePath(component + QStringLiteral(".conf")));
    if (!file.exists()) {
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// A home of its own holding a copy of a component's file, for gpgconf to try things in.
struct TrialHome
{
    QTemporaryDir dir;
    bool valid = false;

    TrialHome(const QString &component, const QByteArray &file)
    {
        if (!dir.isValid()) {
            qCWarning(QGPGME_LOG) << "CryptoConfig::sync: no folder to try the values in:" << dir.errorString();
            return;
        }
        QFile copy(QDir(dir.path()).filePath(component + QStringLiteral(".conf")));
        valid = file.isEmpty() || (copy.open(QIODevice::WriteOnly) && copy.write(file) == file.size());
        if (!valid) {
            qCWarning(QGPGME_LOG) << "CryptoConfig::sync: no copy of the file to try the values in:"
                                  << copy.errorString();
        }
    }
};

// One try of changes in a home of its own that holds a copy of the component's file.
struct Trial
{
    // Whether gpgconf could be asked at all.
    bool tried = false;
    GpgconfAnswer answer;
    // The string values gpgconf lists afterwards, when it took the changes.
    std::map<std::string, std::vector<std::string>> listed;
};

Trial tryChanges(const QString &component, const QByteArray &file, const std::vector<Change> &changes)
{
    Trial trial;
    const TrialHome home(component, file);
    if (!home.valid) {
        return trial;
    }
    trial.tried = true;
    trial.answer = runGpgconf({QStringLiteral("--change-options"), component}, linesOf(changes), home.dir.path());
    if (!trial.answer.ok) {
        return trial;
    }
    const GpgconfAnswer listing = runGpgconf({QStringLiteral("--list-options"), component}, {}, home.dir.path());
    if (!listing.ok) {
        qCWarning(QGPGME_LOG).noquote() << "CryptoConfig::sync: gpgconf cannot list the values tried:"
                                        << listing.message;
        trial.tried = false;
        return trial;
    }
    trial.listed = listedStringOptions(listing.output);
    return trial;
}

// Whether gpgconf's check of the component refuses file as it is (no answer: it could not be asked).
std::optional<bool> fileRefused(const QString &component, const QByteArray &file)
{
    const TrialHome home(component, file);
    if (!home.valid) {
        return std::nullopt;
    }
    const GpgconfAnswer check = runGpgconf({QStringLiteral("--check-options"), component}, {}, home.dir.path());
    if (!check.ok) {
        return std::nullopt;
    }
    // component:description:program:available:okay[:...]
    for (const QByteArray &line : check.output.split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() > 4 && fields.at(0) == component.toUtf8()) {
            return fields.at(4) == "0";
        }
    }
    return std::nullopt;
}

// Why the changes of component cannot be written when gpgconf's check refuses its file as it is:
// names the first line whose addition makes the check refuse (by its number and option name; the
// value stays out of the log: it may hold an LDAP password).
QString fileRefusal(const QString &component, const QByteArray &file)
{
    const QList<QByteArray> lines = file.split('\n');
    std::size_t good = 0; // the first `good` lines are taken
    std::size_t bad = lines.size(); // the first `bad` lines are refused
    while (bad - good > 1) {
        const std::size_t mid = (good + bad) / 2;
        const std::optional<bool> refused = fileRefused(component, lines.mid(0, qsizetype(mid)).join('\n') + '\n');
        if (!refused) {
            break;
        }
        (*refused ? bad : good) = mid;
    }
    QString why = QStringLiteral("the file %1.conf holds a line that gpgconf refuses, so nothing of it can be "
                                 "written until that line is mended")
                      .arg(component);
    if (bad - good == 1) {
        const QByteArray option = lines.at(qsizetype(good)).trimmed().split(' ').value(0).split('\t').value(0);
        why += QStringLiteral(" (line %1: %2)").arg(bad).arg(QString::fromUtf8(option));
    }
    return why;
}

QString refusalText(const GpgconfAnswer &answer)
{
    return answer.message.isEmpty() ? QStringLiteral("gpgconf refused it") : answer.message;
}

// Asks gpgconf, in a home of its own holding a copy of the component's file, whether it takes the changes of component
// as they are sent, and takes out (into kept) those it does not: refused (gpgconf refuses a whole batch for one bad
// line, so the halves of a refused batch are tried until the refused changes are found, and a refusal names the option
// gpgconf refused), or listed otherwise than sent. Nothing of gpgconf's answers outlives this save: the next one asks
// again. Answers whether any change was taken out.
bool takeOutWhatGpgconfWouldNotKeep(const QString &component, std::vector<Change> *changes, KeptChanges *kept)
{
    bool any = false;
    const auto takeOut = [&](const GpgConfCryptoConfigEntry *entry, const QString &why) {
        warnNotTaken(entry, why);
        const auto it
            = std::find_if(changes->begin(), changes->end(), [entry](const Change &c) { return c.entry == entry; });
        kept->emplace_back(it->entry, std::move(it->value));
        changes->erase(it);
        any = true;
    };
    const std::optional<QByteArray> file = componentFile(component);
    if (!file) {
        // gpgconf's answer for the real files decides.
        return any;
    }
    // The changes of a refused batch that gpgconf refuses alone, found by halving the batch.
    std::vector<std::pair<const GpgConfCryptoConfigEntry *, QString>> refusedAlone;
    const auto findRefused = [&](auto &&self, const std::vector<Change> &part, const GpgconfAnswer &answer) -> void {
        if (part.size() == 1) {
            refusedAlone.emplace_back(part.front().entry, refusalText(answer));
            return;
        }
        const auto middle = part.begin() + std::ptrdiff_t(part.size() / 2);
        for (const std::vector<Change> &half :
            {std::vector<Change>(part.begin(), middle), std::vector<Change>(middle, part.end())}) {
            const Trial trial = tryChanges(component, *file, half);
            if (trial.tried && !trial.answer.ok) {
                self(self, half, trial.answer);
            }
        }
    };
    while (!changes->empty()) {
        const Trial batch = tryChanges(component, *file, *changes);
        if (!batch.tried) {
            // gpgconf's answer for the real files decides.
            return any;
        }
        if (batch.answer.ok) {
            for (const Change &change : std::vector<Change>(*changes)) {
                if (change.entry->option().alternateType() != StringType) {
                    continue;
                }
                const auto it = batch.listed.find(change.entry->option().name());
                if (it == batch.listed.end() || !listsAsSent(change, it->second)) {
                    takeOut(change.entry,
                        QStringLiteral("gpgconf would not store it as given (a value of only blanks or quotes, "
                                       "say, would be no value)"));
                }
            }
            return any;
        }
        if (batch.answer.ran && fileRefused(component, *file).value_or(false)) {
            // Not the changes: the file as it stands is refused.
            const QString why = fileRefusal(component, *file);
            for (const Change &change : std::vector<Change>(*changes)) {
                takeOut(change.entry, why);
            }
            return any;
        }
        if (changes->size() == 1 || !batch.answer.ran) {
            for (const Change &change : std::vector<Change>(*changes)) {
                takeOut(change.entry, refusalText(batch.answer));
            }
            return any;
        }
        refusedAlone.clear();
        findRefused(findRefused, *changes, batch.answer);
        if (refusedAlone.empty()) {
            // Each half is taken, together they are not: the refusal is the batch's.
            QStringList paths;
            for (const Change &change : std::as_const(*changes)) {
                paths.append(change.entry->path());
            }
            const QString why = QStringLiteral("gpgconf refused it together with the other changes of ")
                + paths.join(QStringLiteral(", ")) + QStringLiteral(": ") + refusalText(batch.answer);
            for (const Change &change : std::vector<Change>(*changes)) {
                takeOut(change.entry, why);
            }
            return any;
        }
        for (const auto &[entry, why] : refusedAlone) {
            takeOut(entry, why);
        }
    }
    return any;
}

} // namespace

GpgME::Error GpgConfCryptoConfig::sync(bool runtime)
{
    bool refused = false;
    bool written = false;
    // Changes gpgconf did not take stay pending, so that the edit is not lost; the reload after
    // a write drops them from the options, so they are put back then.
    KeptChanges kept;
    for (const auto &c : mComponents) {
        std::vector<Change> changes;
        c->forEachEntry([&](GpgConfCryptoConfigEntry *entry) {
            if (!entry->isDirty()) {
                return;
            }
            Option option = entry->option();
            OptionValue wanted = valueOf(option, option.newValue());
            OptionValue now = valueOf(option, option.activeValue());
            now.strings = entry->listedStrings();
            if (wanted == now) {
                // What gpgconf lists already. Writing it again could only lose what the file
                // holds beyond that (the quotes around a value with blanks at its ends, say).
                option.resetToActiveValue();
                return;
            }
            const std::vector<std::optional<QByteArray>> texts = writtenAsListed(c->name(), option, now.strings);
            std::optional<QByteArray> line = changeLine(option, texts);
            std::vector<bool> asListed;
            for (const std::optional<QByteArray> &text : texts) {
                asListed.push_back(text.has_value());
            }
            if (!line) {
                warnNotTaken(entry, QStringLiteral("it holds a line break, which gpgconf cannot be given"));
                kept.emplace_back(entry, std::move(wanted));
                refused = true;
                return;
            }
            changes.push_back({entry, std::move(wanted), std::move(*line), std::move(asListed)});
        });
        refused = takeOutWhatGpgconfWouldNotKeep(c->name(), &changes, &kept) || refused;
        if (changes.empty()) {
            continue;
        }
        // The card daemon is restarted after the write instead (restartCardDaemon()). gpg-agent's
        // reload can end its card daemon (disable-scdaemon, say): then card access is waited for.
        const bool cardDaemon = c->name() == QLatin1String("scdaemon");
        const bool agentWithCards = runtime && c->name() == QLatin1String("gpg-agent") && cardDaemonRunning();
        QStringList arguments {QStringLiteral("--change-options"), c->name()};
        if (runtime && !cardDaemon) {
            arguments.prepend(QStringLiteral("--runtime"));
        }
        const GpgconfAnswer answer = runGpgconf(arguments, linesOf(changes));
        if (!answer.ok) {
            // gpgconf writes nothing of a component when it refuses one of its changes.
            for (Change &change : changes) {
                warnNotTaken(change.entry, answer.message);
                kept.emplace_back(change.entry, std::move(change.value));
            }
            refused = true;
            continue;
        }
        written = true;
        if (runtime && cardDaemon) {
            restartCardDaemon();
        } else if (agentWithCards) {
            waitForCardAccess();
        }
    }
    GpgME::Error error;
    if (written) {
        // Re-read what gpgconf now has, keeping every wrapper (editors hold pointers to entries).
        const std::vector<Component> fresh = Component::load(error);
        if (error) {
            qCWarning(QGPGME_LOG) << "CryptoConfig::sync: re-reading failed:" << error.asString();
        } else {
            for (const auto &c : mComponents) {
                const auto it = std::find_if(
                    fresh.begin(), fresh.end(), [&c](const Component &f) { return fromUtf8(f.name()) == c->name(); });
                c->rebind(it == fresh.end() ? Component() : *it);
            }
            for (const auto &[entry, value] : kept) {
                if (!entry->option().isNull()) {
                    restore(entry->option(), value);
                }
            }
        }
    }
    if (error) {
        return error;
    }
    return refused ? GpgME::Error::fromCode(GPG_ERR_INV_VALUE) : GpgME::Error();
}

void GpgConfCryptoConfig::clear()
{
    for (const auto &c : mComponents) {
        c->forEachEntry([](const GpgConfCryptoConfigEntry *e) {
            Option option = e->option();
            if (!option.isNull() && option.dirty()) {
                option.resetToActiveValue();
            }
        });
    }
}

// ---- entries ----

class GpgConfCryptoConfigEntry::Private
{
public:
    QString path;
    QString name;
    Option option;

    // The current value; nothing for a vanished option or an option without any value.
    std::optional<Argument> value() const
    {
        if (option.isNull()) {
            return std::nullopt;
        }
        Argument v = option.currentValue();
        if (!v) {
            return std::nullopt;
        }
        return v;
    }
    // The strings of the current value as stored, byte for byte (the file may hold another
    // encoding than UTF-8): a pending change as given, else what gpgconf lists.
    std::vector<std::string> storedStrings() const
    {
        if (alternateType() != StringType) {
            return {};
        }
        if (!option.dirty() && option.set()) {
            return listedStrings();
        }
        const std::optional<Argument> v = value();
        return v ? valueOf(option, *v).strings : std::vector<std::string>();
    }
    // The strings gpgconf lists for the option, byte for byte. gpgme++ reads an empty value and a
    // lone '"' alike (as '"'); for such a value gpgconf's own listing tells them apart, asked
    // once for each reading of the option (rebind() forgets the answer).
    const std::vector<std::string> &listedStrings() const
    {
        if (listed) {
            return *listed;
        }
        listed = valueOf(option, option.activeValue()).strings;
        if (std::find(listed->cbegin(), listed->cend(), "\"") != listed->cend()) {
            const GpgconfAnswer listing = runGpgconf({QStringLiteral("--list-options"), path.section(u'/', 0, 0)}, {});
            const std::map<std::string, std::vector<std::string>> all = listedStringOptions(listing.output);
            const auto it = all.find(option.name());
            if (listing.ok && it != all.end() && it->second.size() == listed->size()) {
                listed = it->second;
            } else {
                qCWarning(QGPGME_LOG) << "CryptoConfigEntry: gpgconf did not list" << path
                                      << "again:" << listing.message;
            }
        }
        return *listed;
    }
    mutable std::optional<std::vector<std::string>> listed;
    int type() const { return option.isNull() ? 0 : int(option.type()); }
    int alternateType() const { return option.isNull() ? 0 : int(option.alternateType()); }
    bool isList() const { return !option.isNull() && (option.flags() & List); }
};

GpgConfCryptoConfigEntry::GpgConfCryptoConfigEntry(const QString &groupPath, const Option &option)
    : d(std::make_unique<Private>())
{
    d->name = fromUtf8(option.name());
    d->path = groupPath + u'/' + d->name;
    d->option = option;
}

GpgConfCryptoConfigEntry::~GpgConfCryptoConfigEntry() = default;

void GpgConfCryptoConfigEntry::rebind(const Option &option)
{
    d->option = option;
    d->listed.reset();
}

std::vector<std::string> GpgConfCryptoConfigEntry::listedStrings() const
{
    return d->option.isNull() || d->alternateType() != StringType ? std::vector<std::string>() : d->listedStrings();
}

const Option &GpgConfCryptoConfigEntry::option() const
{
    return d->option;
}

QString GpgConfCryptoConfigEntry::name() const
{
    return d->name;
}

QString GpgConfCryptoConfigEntry::description() const
{
    return d->option.isNull() ? QString() : fromUtf8(d->option.description());
}

QString GpgConfCryptoConfigEntry::path() const
{
    return d->path;
}

bool GpgConfCryptoConfigEntry::isOptional() const
{
    return !d->option.isNull() && (d->option.flags() & Optional);
}

bool GpgConfCryptoConfigEntry::isReadOnly() const
{
    return d->option.isNull() || (d->option.flags() & NoChange);
}

bool GpgConfCryptoConfigEntry::isList() const
{
    return d->isList();
}

bool GpgConfCryptoConfigEntry::isRuntime() const
{
    return !d->option.isNull() && (d->option.flags() & Runtime);
}

CryptoConfigEntry::Level GpgConfCryptoConfigEntry::level() const
{
    return d->option.isNull() ? Level_Internal : static_cast<Level>(d->option.level());
}

CryptoConfigEntry::ArgType GpgConfCryptoConfigEntry::argType() const
{
    const int type = d->type();
    if (type >= 0 && type <= 3) {
        return static_cast<ArgType>(type);
    }
    if (type == typeFilename) {
        return ArgType_Path;
    }
    if (type == typeLdapServer) {
        return ArgType_LDAPURL;
    }
    // Key fingerprints, key names, alias lists and types unknown here: their basic type.
    const int alternate = d->alternateType();
    return alternate >= 0 && alternate <= 3 ? static_cast<ArgType>(alternate) : ArgType_String;
}

bool GpgConfCryptoConfigEntry::isSet() const
{
    return !d->option.isNull() && d->option.set();
}

bool GpgConfCryptoConfigEntry::isDirty() const
{
    return !d->option.isNull() && d->option.dirty();
}

bool GpgConfCryptoConfigEntry::boolValue() const
{
    const std::optional<Argument> v = d->value();
    if (!v) {
        return false;
    }
    switch (d->alternateType()) {
    case NoType:
        return d->isList() ? v->numberOfTimesSet() > 0 : v->boolValue();
    case IntegerType:
        return v->intValue() != 0;
    case UnsignedIntegerType:
        return v->uintValue() != 0;
    default:
        return !stringValue().isEmpty();
    }
}

QString GpgConfCryptoConfigEntry::stringValue() const
{
    const std::optional<Argument> v = d->value();
    if (!v) {
        return {};
    }
    switch (d->alternateType()) {
    case NoType:
        return d->isList() ? QString::number(v->numberOfTimesSet()) : QString();
    case IntegerType:
        return joinNumbers(v->intValues());
    case UnsignedIntegerType:
        return joinNumbers(v->uintValues());
    default:
        return stringValueList().join(u',');
    }
}

int GpgConfCryptoConfigEntry::intValue() const
{
    const std::optional<Argument> v = d->value();
    if (!v || v->numElements() == 0) {
        return 0;
    }
    switch (d->alternateType()) {
    case IntegerType:
        return v->intValue();
    case UnsignedIntegerType:
        return int(std::min<unsigned int>(v->uintValue(), unsigned(std::numeric_limits<int>::max())));
    case NoType:
        return int(numberOfTimesSet());
    default:
        return stringValue().toInt();
    }
}

unsigned int GpgConfCryptoConfigEntry::uintValue() const
{
    const std::optional<Argument> v = d->value();
    if (!v || v->numElements() == 0) {
        return 0;
    }
    switch (d->alternateType()) {
    case UnsignedIntegerType:
        return v->uintValue();
    case IntegerType:
        return unsigned(std::max(v->intValue(), 0));
    case NoType:
        return numberOfTimesSet();
    default:
        return stringValue().toUInt();
    }
}

QUrl GpgConfCryptoConfigEntry::urlValue() const
{
    const QList<QUrl> urls = urlValueList();
    return urls.isEmpty() ? QUrl() : urls.first();
}

unsigned int GpgConfCryptoConfigEntry::numberOfTimesSet() const
{
    const std::optional<Argument> v = d->value();
    if (!v || d->alternateType() != NoType) {
        return 0;
    }
    return d->isList() ? v->numberOfTimesSet() : (v->boolValue() ? 1 : 0);
}

QStringList GpgConfCryptoConfigEntry::stringValueList() const
{
    const std::optional<Argument> v = d->value();
    QStringList out;
    if (!v) {
        return out;
    }
    switch (d->alternateType()) {
    case StringType:
        // GPGME has already removed gpgconf's '"' marker and decoded its percent escapes.
        for (const std::string &s : d->storedStrings()) {
            out.append(fromStoredBytes(s));
        }
        break;
    case IntegerType:
        for (int i : v->intValues()) {
            out.append(QString::number(i));
        }
        break;
    case UnsignedIntegerType:
        for (unsigned int i : v->uintValues()) {
            out.append(QString::number(i));
        }
        break;
    default:
        break;
    }
    return out;
}

std::vector<int> GpgConfCryptoConfigEntry::intValueList() const
{
    const std::optional<Argument> v = d->value();
    if (!v) {
        return {};
    }
    if (d->alternateType() == IntegerType) {
        return v->intValues();
    }
    if (d->alternateType() == UnsignedIntegerType) {
        std::vector<int> out;
        for (unsigned int u : v->uintValues()) {
            out.push_back(int(std::min(u, unsigned(std::numeric_limits<int>::max()))));
        }
        return out;
    }
    return {};
}

std::vector<unsigned int> GpgConfCryptoConfigEntry::uintValueList() const
{
    const std::optional<Argument> v = d->value();
    if (!v) {
        return {};
    }
    if (d->alternateType() == UnsignedIntegerType) {
        return v->uintValues();
    }
    if (d->alternateType() == IntegerType) {
        std::vector<unsigned int> out;
        for (int i : v->intValues()) {
            out.push_back(unsigned(std::max(i, 0)));
        }
        return out;
    }
    return {};
}

QList<QUrl> GpgConfCryptoConfigEntry::urlValueList() const
{
    QList<QUrl> out;
    const ArgType type = argType();
    if (type == ArgType_LDAPURL) {
        // Each server from its own stored bytes, so that an unchanged row is written back as it
        // is stored, in its place.
        for (const std::string &s : d->storedStrings()) {
            const QUrl url = storedLdapServerUrl(QByteArray::fromStdString(s));
            if (isUnreadableLdapServerUrl(url)) {
                qCWarning(QGPGME_LOG) << "CryptoConfigEntry::urlValueList:" << d->path
                                      << "holds a server string that this library cannot read";
            }
            out.append(url);
        }
        return out;
    }
    for (const QString &s : stringValueList()) {
        if (type == ArgType_Path || type == ArgType_DirPath) {
            out.append(QUrl::fromLocalFile(s));
        } else {
            out.append(QUrl(s));
        }
    }
    return out;
}

bool GpgConfCryptoConfigEntry::writable(const char *function) const
{
    if (d->option.isNull()) {
        qCWarning(QGPGME_LOG).nospace() << "CryptoConfigEntry::" << function << ": " << d->path
                                        << " is no longer offered by gpgconf";
        return false;
    }
    if (d->option.flags() & NoChange) {
        qCWarning(QGPGME_LOG).nospace() << "CryptoConfigEntry::" << function << ": " << d->path << " is read-only";
        return false;
    }
    return true;
}

bool GpgConfCryptoConfigEntry::setValue(const Argument &argument, const char *function)
{
    const GpgME::Error error = d->option.setNewValue(argument);
    if (error) {
        qCWarning(QGPGME_LOG).nospace() << "CryptoConfigEntry::" << function << ": " << d->path << ": "
                                        << error.asString();
    }
    return !error;
}

bool GpgConfCryptoConfigEntry::unset(const char *function)
{
    // gpgconf removes an option reset to its default from the file.
    const GpgME::Error error = d->option.resetToDefaultValue();
    if (error) {
        qCWarning(QGPGME_LOG).nospace() << "CryptoConfigEntry::" << function << ": " << d->path << ": "
                                        << error.asString();
    }
    return !error;
}

void GpgConfCryptoConfigEntry::resetToDefault()
{
    if (!writable("resetToDefault")) {
        return;
    }
    const GpgME::Error error = d->option.resetToDefaultValue();
    if (error) {
        qCWarning(QGPGME_LOG) << "CryptoConfigEntry::resetToDefault:" << d->path << error.asString();
    }
}

void GpgConfCryptoConfigEntry::setBoolValue(bool value)
{
    if (!writable("setBoolValue")) {
        return;
    }
    if (d->alternateType() != NoType) {
        qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setBoolValue:" << d->path << "is not a flag";
        return;
    }
    if (d->isList()) {
        setNumberOfTimesSet(value ? 1 : 0);
        return;
    }
    if (value) {
        setValue(d->option.createNoneArgument(true), "setBoolValue");
    } else {
        unset("setBoolValue");
    }
}

void GpgConfCryptoConfigEntry::setStringValue(const QString &value)
{
    if (!writable("setStringValue")) {
        return;
    }
    switch (d->alternateType()) {
    case NoType: {
        bool ok = false;
        const uint count = value.trimmed().toUInt(&ok, 10);
        if (!ok) {
            qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setStringValue:" << d->path << "takes a count";
            return;
        }
        setNumberOfTimesSet(count);
        return;
    }
    case IntegerType: {
        std::vector<int> values;
        if (!parseNumberList(value, &values) || (!d->isList() && values.size() > 1)) {
            qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setStringValue:" << d->path << "takes whole numbers";
            return;
        }
        setIntValueList(values);
        return;
    }
    case UnsignedIntegerType: {
        std::vector<unsigned int> values;
        if (!parseNumberList(value, &values) || (!d->isList() && values.size() > 1)) {
            qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setStringValue:" << d->path
                                  << "takes non-negative whole numbers";
            return;
        }
        setUIntValueList(values);
        return;
    }
    default:
        setStringValueList(value.isEmpty() ? QStringList() : QStringList {value});
    }
}

void GpgConfCryptoConfigEntry::setIntValue(int value)
{
    setIntValueList({value});
}

void GpgConfCryptoConfigEntry::setUIntValue(unsigned int value)
{
    setUIntValueList({value});
}

void GpgConfCryptoConfigEntry::setURLValue(const QUrl &url)
{
    setURLValueList(url.isEmpty() ? QList<QUrl>() : QList<QUrl> {url});
}

void GpgConfCryptoConfigEntry::setNumberOfTimesSet(unsigned int count)
{
    if (!writable("setNumberOfTimesSet")) {
        return;
    }
    if (d->alternateType() != NoType) {
        qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setNumberOfTimesSet:" << d->path << "is not a flag";
        return;
    }
    if (!d->isList()) {
        setBoolValue(count > 0);
        return;
    }
    if (count > maxNumberOfTimesSet) {
        qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setNumberOfTimesSet:" << d->path << "takes at most"
                              << maxNumberOfTimesSet << "repetitions";
        return;
    }
    if (count == 0) {
        unset("setNumberOfTimesSet");
    } else {
        setValue(d->option.createNoneListArgument(count), "setNumberOfTimesSet");
    }
}

void GpgConfCryptoConfigEntry::setStringValueList(const QStringList &values)
{
    storeStrings(values, "setStringValueList");
}

bool GpgConfCryptoConfigEntry::storeStrings(const QStringList &values, const char *function)
{
    std::vector<std::string> bytes;
    for (const QString &value : values) {
        bytes.push_back(storedBytes(value));
    }
    return storeBytes(bytes, function);
}

bool GpgConfCryptoConfigEntry::storeBytes(const std::vector<std::string> &values, const char *function)
{
    if (!writable(function)) {
        return false;
    }
    if (d->alternateType() != StringType) {
        qCWarning(QGPGME_LOG).nospace() << "CryptoConfigEntry::" << function << ": " << d->path << " takes no strings";
        return false;
    }
    if (!d->isList() && values.size() > 1) {
        qCWarning(QGPGME_LOG).nospace() << "CryptoConfigEntry::" << function << ": " << d->path << " takes one value";
        return false;
    }
    if (values.empty()) {
        // No value: gpgconf removes the option from the file.
        return unset(function);
    }
    return setValue(
        d->isList() ? d->option.createStringListArgument(values) : d->option.createStringArgument(values.front()),
        function);
}

void GpgConfCryptoConfigEntry::setIntValueList(const std::vector<int> &values)
{
    if (!writable("setIntValueList")) {
        return;
    }
    if (d->alternateType() == UnsignedIntegerType) {
        std::vector<unsigned int> u;
        for (int v : values) {
            if (v < 0) {
                qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setIntValueList:" << d->path << "takes no negative values";
                return;
            }
            u.push_back(unsigned(v));
        }
        setUIntValueList(u);
        return;
    }
    if (d->alternateType() != IntegerType || (!d->isList() && values.size() > 1)) {
        qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setIntValueList:" << d->path << "does not take these numbers";
        return;
    }
    if (values.empty()) {
        unset("setIntValueList");
        return;
    }
    setValue(d->isList() ? d->option.createIntListArgument(values) : d->option.createIntArgument(values.front()),
        "setIntValueList");
}

void GpgConfCryptoConfigEntry::setUIntValueList(const std::vector<unsigned int> &values)
{
    if (!writable("setUIntValueList")) {
        return;
    }
    if (d->alternateType() == IntegerType) {
        std::vector<int> i;
        for (unsigned int v : values) {
            if (v > unsigned(std::numeric_limits<int>::max())) {
                qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setUIntValueList:" << d->path << "value out of range";
                return;
            }
            i.push_back(int(v));
        }
        setIntValueList(i);
        return;
    }
    if (d->alternateType() != UnsignedIntegerType || (!d->isList() && values.size() > 1)) {
        qCWarning(QGPGME_LOG) << "CryptoConfigEntry::setUIntValueList:" << d->path << "does not take these numbers";
        return;
    }
    if (values.empty()) {
        unset("setUIntValueList");
        return;
    }
    setValue(d->isList() ? d->option.createUIntListArgument(values) : d->option.createUIntArgument(values.front()),
        "setUIntValueList");
}

bool GpgConfCryptoConfigEntry::setURLValueList(const QList<QUrl> &urls)
{
    if (!writable("setURLValueList")) {
        return false;
    }
    const ArgType type = argType();
    if (type == ArgType_LDAPURL) {
        QList<QByteArray> servers;
        QString why;
        if (!ldapUrlsToServerStrings(urls, &servers, &why)) {
            // Refuse the whole list rather than write a server string that gpgconf would misread.
            qCWarning(QGPGME_LOG).nospace()
                << "CryptoConfigEntry::setURLValueList: " << d->path << ": refused, " << why;
            return false;
        }
        std::vector<std::string> bytes;
        for (const QByteArray &server : std::as_const(servers)) {
            bytes.push_back(server.toStdString());
        }
        return storeBytes(bytes, "setURLValueList");
    }
    QStringList strings;
    for (const QUrl &url : urls) {
        if (type == ArgType_Path || type == ArgType_DirPath) {
            strings.append(url.isLocalFile() ? url.toLocalFile() : url.path());
        } else {
            strings.append(url.toString(QUrl::FullyEncoded));
        }
    }
    return storeStrings(strings, "setURLValueList");
}
