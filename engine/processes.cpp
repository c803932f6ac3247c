/*
 * Runs GnuPG tools as child processes: gpgconf to launch or restart gpg-agent and to launch
 * dirmngr, gpgconf --show-versions for the about data, and gpgv to verify files. Agent launches in
 * a thread with a running event loop are followed through QProcess signals; connectGpgConf wires
 * the logging and cleanup that every followed gpgconf shares. The per-thread AgentLaunchState
 * carries the rate limit, the failure count and the running launch between calls and handlers.
 * Restarts are guarded by one process-wide QPointer, and both outcomes of their kill launch the
 * agent again. The Testing functions swap the gpgconf program and the clock, and read or reset
 * this state.
 */
#include <Vemo/engine/processes.h>

#include <Vemo/engine/assuan.h>
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/processes_p.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gpgme++/global.h>

#include <utility>

namespace {

// One set per thread: a launch's handlers run in the thread that started it, and a thread's
// failures must not stop launches from the others.
struct AgentLaunchState
{
    // Consecutive failed launches of this thread: each error or non-zero or crashed exit adds one,
    // a clean exit sets it back to 0.
    int failureCount = 0;
    // The followed gpgconf process, set just before start() and cleared by its own error or finish
    // handler; it is only compared by identity, never dereferenced.
    QProcess *launchInProgress = nullptr;
    // Time in milliseconds of the last call that passed the rate limit, including calls that the
    // failure cap then refused; 0 at first, so the first call passes.
    qint64 lastAttempt = 0;
};

// thread_local: every thread gets its own zeroed copy on first use, which is why handlers must run
// in the thread that started the launch.
thread_local AgentLaunchState t_launchState;

// QPointer turns null once the restart process is deleted by the deleteLater of its handlers;
// nothing else clears it, so that deletion ends the restart.
QPointer<QProcess> s_restartProcess;

// When it holds a value, that value replaces gpgConfPath() for every gpgconf run here, detached or
// followed.
std::optional<QString> s_gpgConfOverride;
std::function<qint64()> s_clock;

// At this many failures in a row a thread starts no further followed launch.
constexpr int MaxLaunchFailures = 6;
// Minimum gap in milliseconds between two launch attempts of one thread.
constexpr qint64 LaunchInterval = 1000;

QString gpgConfProgram()
{
    return s_gpgConfOverride ? *s_gpgConfOverride : Vemo::gpgConfPath();
}

qint64 now()
{
    return s_clock ? s_clock() : QDateTime::currentMSecsSinceEpoch();
}

const char *errorName(QProcess::ProcessError error)
{
    return QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error);
}

// Trimmed first so that a trailing newline gives no empty last line; each chunk is logged as it
// arrives, so one line may be split across two calls.
void logStandardError(QProcess *process)
{
    const QByteArray output = process->readAllStandardError().trimmed();
    for (const QByteArray &line : output.split('\n')) {
        qCDebug(vemoLogCategory) << "gpgconf (" << process << ") stderr: " << line;
    }
}

void logExit(QProcess *process, int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus == QProcess::CrashExit) {
        qCDebug(vemoLogCategory) << "gpgconf (" << process << ") crashed (exit code: " << exitCode << ")";
    } else {
        qCDebug(vemoLogCategory) << "gpgconf (" << process << ") exited (exit code: " << exitCode << ")";
    }
}

// The handlers both gpgconf runs share; onError and onFinished add what differs.
template<typename OnError, typename OnFinished>
void connectGpgConf(QProcess *process, OnError onError, OnFinished onFinished)
{
    // Each connection uses process as its context, so the handlers run in the process's thread and
    // are dropped when it is destroyed.
    QObject::connect(process, &QProcess::started, process,
        [process]() { qCDebug(vemoLogCategory) << "gpgconf (" << process << ") was started successfully"; });
    // deleteLater defers the deletion to the event loop, so onError and any later signal still see
    // a live object.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, onError](QProcess::ProcessError error) {
        qCDebug(vemoLogCategory) << "Error while running gpgconf (" << process << "): " << errorName(error);
        process->deleteLater();
        onError();
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process]() { logStandardError(process); });
    // Standard output is read and thrown away so that it does not pile up in the buffer.
    QObject::connect(
        process, &QProcess::readyReadStandardOutput, process, [process]() { process->readAllStandardOutput(); });
    QObject::connect(
        process, &QProcess::finished, process, [process, onFinished](int exitCode, QProcess::ExitStatus exitStatus) {
            logExit(process, exitCode, exitStatus);
            onFinished(exitCode, exitStatus);
            process->deleteLater();
        });
}

// Detached runs have no handlers and touch no launch state; only whether the program could be
// started is logged, never how it ended.
void startGpgConfDetached(const QStringList &arguments)
{
    const QString program = gpgConfProgram();
    qCDebug(vemoLogCategory) << "Starting" << program << arguments.join(QLatin1Char(' ')) << " ...";
    if (QProcess::startDetached(program, arguments, QString(), nullptr)) {
        qCDebug(vemoLogCategory) << "gpgconf was started successfully";
    } else {
        qCDebug(vemoLogCategory) << "gpgconf failed to start";
    }
}

void launchGpgAgentWithEventLoop()
{
    AgentLaunchState &state = t_launchState;
    if (state.launchInProgress) {
        qCDebug(vemoLogCategory) << "launchGpgAgentWithEventLoop"
                                 << ": gpg-agent is already being launched";
        return;
    }
    // Rate limit: with lastAttempt 5000, a call at 5600 gives 600 < 1000 and returns silently
    // without moving lastAttempt; a call at 6000 passes.
    const qint64 current = now();
    if (current - state.lastAttempt < LaunchInterval) {
        return;
    }
    // Set before the failure check, so calls refused by the cap also count as attempts and log
    // their warning at most once a second.
    state.lastAttempt = current;
    if (state.failureCount >= MaxLaunchFailures) {
        qCWarning(vemoLogCategory) << "launchGpgAgentWithEventLoop"
                                   << ": Launching gpg-agent failed" << state.failureCount
                                   << "times in a row. Giving up.";
        return;
    }

    // No parent: the deleteLater in the handlers is what frees it.
    auto *process = new QProcess;
    process->setProgram(gpgConfProgram());
    process->setArguments({QStringLiteral("--launch"), QStringLiteral("gpg-agent")});
    // The handlers run in this thread (the process lives here), so they may use its state.
    connectGpgConf(
        process,
        [process]() {
            ++t_launchState.failureCount;
            // Cleared only while the record still names this process: after resetLaunchState a
            // newer launch may own the record, and a stale handler must not erase it.
            if (t_launchState.launchInProgress == process) {
                t_launchState.launchInProgress = nullptr;
            }
        },
        [process](int exitCode, QProcess::ExitStatus exitStatus) {
            // A crash or a non-zero exit code counts as a failure; only a clean exit with 0 resets
            // the count.
            if (exitStatus == QProcess::CrashExit || exitCode != 0) {
                ++t_launchState.failureCount;
            } else {
                t_launchState.failureCount = 0;
            }
            if (t_launchState.launchInProgress == process) {
                t_launchState.launchInProgress = nullptr;
            }
        });
    qCDebug(vemoLogCategory) << "Starting gpgconf (" << process << ") with arguments "
                             << process->arguments().join(QLatin1Char(' ')) << " ...";
    // Recorded before the start: a start that fails at once reports its error from inside start(),
    // and that handler must find the record to clear it.
    state.launchInProgress = process;
    process->start(QIODevice::ReadWrite);
}

} // namespace

void Vemo::launchGpgAgent(LaunchGpgAgentOptions options)
{
    // With CheckIfRunning an agent that answers over Assuan means no launch at all;
    // SkipRunningCheck goes straight on.
    if (options == CheckIfRunning && Assuan::agentIsRunning()) {
        qCDebug(vemoLogCategory) << "launchGpgAgent"
                                 << ": gpg-agent is already running";
        return;
    }
    // loopLevel() <= 0 means no event loop is running in this thread. The detached start bypasses
    // the rate limit and the failure count.
    if (QThread::currentThread()->loopLevel() <= 0) {
        // No handler of a followed process could ever run here.
        startGpgConfDetached({QStringLiteral("--launch"), QStringLiteral("gpg-agent")});
        return;
    }
    launchGpgAgentWithEventLoop();
}

void Vemo::restartGpgAgent()
{
    // Non-null from just before start until the process object is deleted after its handler has
    // run.
    if (s_restartProcess) {
        qCDebug(vemoLogCategory) << "restartGpgAgent"
                                 << ": gpg-agent is already being restarted";
        return;
    }
    auto *process = new QProcess;
    process->setProgram(gpgConfProgram());
    process->setArguments({QStringLiteral("--kill"), QStringLiteral("all")});
    // Both outcomes relaunch through launchGpgAgent, so the calling thread's rate limit and
    // failure cap still apply; the running check is skipped because the daemons were just asked to
    // stop.
    connectGpgConf(
        process, []() { launchGpgAgent(SkipRunningCheck); },
        [](int, QProcess::ExitStatus) { launchGpgAgent(SkipRunningCheck); });
    qCDebug(vemoLogCategory) << "Starting gpgconf (" << process << ") with arguments "
                             << process->arguments().join(QLatin1Char(' ')) << " ...";
    s_restartProcess = process;
    process->start(QIODevice::ReadWrite);
}

void Vemo::launchDirmngr()
{
    // Both must have dirmngr disabled to skip the launch; if either one has it enabled, dirmngr is
    // started.
    if (getCryptoConfigBoolValue("gpg", "disable-dirmngr") && getCryptoConfigBoolValue("gpgsm", "disable-dirmngr")) {
        return;
    }
    startGpgConfDetached({QStringLiteral("--launch"), QStringLiteral("dirmngr")});
}

QList<TvAboutComponent> Vemo::backendComponents()
{
    // When engineIsVersion(2, 2, 24, GpgConfEngine) is false, no process is run and the list is
    // empty.
    if (!engineIsVersion(2, 2, 24, GpgME::GpgConfEngine)) {
        return {};
    }
    qCDebug(vemoLogCategory) << "Running gpgconf --show-versions ...";
    QProcess process;
    process.setProgram(gpgConfProgram());
    process.setArguments({QStringLiteral("--show-versions")});
    process.start(QIODevice::ReadWrite);
    // Also when gpgconf could not be started: the wait fails at once then.
    if (!process.waitForFinished(1000)) {
        qCDebug(vemoLogCategory) << "Running gpgconf --show-versions timed out after 1 second.";
        return {};
    }
    // A crash or a non-zero exit gives an empty list, with both streams logged.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCDebug(vemoLogCategory) << "Running gpgconf --show-versions failed:" << process.errorString();
        qCDebug(vemoLogCategory) << "gpgconf stderr:" << process.readAllStandardError();
        qCDebug(vemoLogCategory) << "gpgconf stdout:" << process.readAllStandardOutput();
        return {};
    }

    // CRLF becomes LF so that the split on '\n' leaves no '\r' on the version fields.
    QByteArray output = process.readAllStandardOutput().replace("\r\n", "\n");
    qCDebug(vemoLogCategory) << "gpgconf stdout:" << output;

    // The third space-separated field: "* GnuPG a.b.c" gives "a.b.c"; a line with fewer than three
    // fields gives an empty version.
    const auto versionOf = [](const QByteArray &line) {
        const QList<QByteArray> fields = line.split(' ');
        return fields.size() > 2 ? QString::fromLatin1(fields.at(2)) : QString();
    };
    QList<TvAboutComponent> components;
    // Each line is tested against both prefixes; repeated lines would add repeated components.
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("* GnuPG")) {
            components.append(TvAboutComponent(QStringLiteral("GnuPG"),
                tvi18nc("@info", "GnuPG provides support for OpenPGP/LibrePGP and S/MIME."), versionOf(line),
                QStringLiteral("https://gnupg.org"), TvAboutLicense::GPL_V3));
        }
        if (line.startsWith("* Libgcrypt")) {
            components.append(TvAboutComponent(QStringLiteral("Libgcrypt"),
                tvi18nc("@info", "Libgcrypt is a general purpose cryptographic library."), versionOf(line),
                QStringLiteral("https://gnupg.org/software/libgcrypt/"), TvAboutLicense::LGPL_V2_1));
        }
    }
    return components;
}

// Same order as backendComponents(); empty whenever that list is empty.
QStringList Vemo::backendVersionInfo()
{
    QStringList result;
    const QList<TvAboutComponent> components = backendComponents();
    for (const TvAboutComponent &component : components) {
        result.append(component.name() + QLatin1Char(' ') + component.version());
    }
    return result;
}

QString Vemo::stringFromGpgOutput(const QByteArray &output)
{
    return QString::fromLocal8Bit(output);
}

bool Vemo::gpgvVerify(
    const QString &file, const QString &signature, const QString &keyring, const QStringList &searchPaths)
{
    const QFileInfo fileInfo(file);
    if (!fileInfo.isReadable()) {
        return false;
    }
    qCDebug(vemoLogCategory) << "Verifying" << file;

    // An empty searchPaths makes findExecutable search the system PATH.
    const QString gpgv = QStandardPaths::findExecutable(QStringLiteral("gpgv"), searchPaths);
    if (gpgv.isEmpty()) {
        qCDebug(vemoLogCategory) << "Could not find gpgv";
        return false;
    }

    // With file "/tmp/a.tar" and an empty signature, "/tmp/a.tar.sig" is checked.
    const QFileInfo signatureInfo(signature.isEmpty() ? file + QStringLiteral(".sig") : signature);
    if (!signatureInfo.isReadable()) {
        qCDebug(vemoLogCategory) << "No signature found at" << signatureInfo.absoluteFilePath();
        return false;
    }

    QStringList arguments;
    if (!keyring.isEmpty()) {
        arguments << QStringLiteral("--keyring") << keyring;
    }
    // "--" ends gpgv's options, so a path beginning with '-' is still read as a file; both paths
    // are passed absolute.
    arguments << QStringLiteral("--") << signatureInfo.absoluteFilePath() << fileInfo.absoluteFilePath();

    qCDebug(vemoLogCategory) << "Starting gpgv (" << gpgv << ") with arguments " << arguments.join(QLatin1Char(' '))
                             << " ...";
    QProcess process;
    process.setProgram(gpgv);
    process.setArguments(arguments);
    process.start(QIODevice::ReadWrite);
    // -1 waits without a time limit.
    const bool finished = process.waitForFinished(-1);
    if (!finished) {
        qCDebug(vemoLogCategory) << "Failed to execute gpgv" << process.errorString();
    }
    // A gpgv that never ran reports exit code 0 with a normal exit: only a finished run without
    // a process error counts.
    if (!finished || process.error() != QProcess::UnknownError || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qCDebug(vemoLogCategory) << "Failed to verify file";
        qCDebug(vemoLogCategory) << "gpgv stdout:" << QString::fromUtf8(process.readAllStandardOutput());
        qCDebug(vemoLogCategory) << "gpgv stderr:" << QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

void Vemo::Testing::setGpgConfProgram(const std::optional<QString> &program)
{
    s_gpgConfOverride = program;
}

void Vemo::Testing::setClock(std::function<qint64()> clock)
{
    s_clock = std::move(clock);
}

int Vemo::Testing::launchFailureCount()
{
    return t_launchState.failureCount;
}

bool Vemo::Testing::launchInProgress()
{
    return t_launchState.launchInProgress != nullptr;
}

void Vemo::Testing::resetLaunchState()
{
    // Zero count, no record, lastAttempt 0. A running process is not stopped: its handler still
    // changes failureCount but leaves the new record alone.
    t_launchState = AgentLaunchState();
}

bool Vemo::Testing::restartInProgress()
{
    return !s_restartProcess.isNull();
}
