/*
 * Captures log lines by installing a global message handler and a chained category filter while
 * any LogCapture lives. Each capture registers its Private in a list guarded by a mutex. The
 * handler appends every line to each registered capture, and the filter runs the earlier filter
 * and then enables all four levels of any category some capture names. Construction installs both.
 * Destruction restores the handler that was active before this capture and then either reinstalls
 * the filter, so categories are re-evaluated without this capture's names, or puts back the base
 * filter when no capture is left.
 */
#include "support/logcapture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Vemo::Test;

// records is appended by captureHandler from any thread under registryMutex, so every read and
// clear takes that mutex as well.
class LogCapture::Private
{
public:
    QStringList categories;
    bool echo = false;
    QtMessageHandler previousHandler = nullptr;
    QList<LogRecord> records;
};

namespace {

// State shared by the live captures. Log lines may come from any thread.
QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::vector<LogCapture::Private *> &liveCaptures()
{
    static std::vector<LogCapture::Private *> captures;
    return captures;
}

// The filter that was in place before the first capture; our filter runs it first, so that the
// rules keep deciding every category we do not name.
QLoggingCategory::CategoryFilter baseFilter = nullptr;

// Only switches levels on. A category that no capture names keeps whatever baseFilter, or its
// earlier state, decided.
void captureFilter(QLoggingCategory *category)
{
    if (baseFilter) {
        baseFilter(category);
    }
    const QString name = QString::fromUtf8(category->categoryName());
    QMutexLocker locker(&registryMutex());
    for (const LogCapture::Private *capture : liveCaptures()) {
        if (capture->categories.contains(name)) {
            category->setEnabled(QtDebugMsg, true);
            category->setEnabled(QtInfoMsg, true);
            category->setEnabled(QtWarningMsg, true);
            category->setEnabled(QtCriticalMsg, true);
        }
    }
}

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler forward = nullptr;
    {
        QMutexLocker locker(&registryMutex());
        const LogRecord record {
            type, context.category ? QString::fromUtf8(context.category) : QStringLiteral("default"), message};
        for (LogCapture::Private *capture : liveCaptures()) {
            capture->records.append(record);
        }
        if (!liveCaptures().empty() && liveCaptures().back()->echo) {
            forward = liveCaptures().back()->previousHandler;
        }
    }
    // The earlier handler is called after the lock is released, so registryMutex is not held while
    // it runs.
    if (forward) {
        forward(type, context, message);
    }
}

} // namespace

LogCapture::LogCapture(const QStringList &categories, bool echo) : d(std::make_unique<Private>())
{
    d->categories = categories;
    d->echo = echo;
    {
        QMutexLocker locker(&registryMutex());
        // The capture is registered before the handler and filter are installed, so the first line
        // after installation already finds it.
        liveCaptures().push_back(d.get());
    }
    d->previousHandler = qInstallMessageHandler(captureHandler);
    // Installing (again) re-evaluates every existing category with the new list of names.
    const QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(captureFilter);
    // For a nested capture the call returns captureFilter itself. Keeping baseFilter in that case
    // preserves the filter from before the outermost capture.
    if (previous != captureFilter) {
        baseFilter = previous;
    }
}

LogCapture::~LogCapture()
{
    // Each capture restores the handler that was active when it was made, so captures have to be
    // destroyed in reverse order of creation.
    qInstallMessageHandler(d->previousHandler);
    bool last = false;
    {
        QMutexLocker locker(&registryMutex());
        auto &captures = liveCaptures();
        captures.erase(std::remove(captures.begin(), captures.end(), d.get()), captures.end());
        last = captures.empty();
    }
    // With no capture left, the filter from before the captures returns and the saved pointer is
    // cleared, so a later capture records its own base.
    if (last) {
        QLoggingCategory::installFilter(baseFilter);
        baseFilter = nullptr;
    } else {
        QLoggingCategory::installFilter(captureFilter);
    }
}

QList<LogRecord> LogCapture::records() const
{
    QMutexLocker locker(&registryMutex());
    // Returns a copy taken under the lock, so callers such as count iterate without holding the
    // mutex while other threads keep appending.
    return d->records;
}

QStringList LogCapture::messages(const QString &category) const
{
    QStringList result;
    for (const LogRecord &r : records()) {
        // The category is compared exactly; lines of Qt's default category are listed under
        // "default".
        if (r.category == category) {
            result.append(r.message);
        }
    }
    return result;
}

bool LogCapture::contains(const QString &substring) const
{
    return count(substring) > 0;
}

bool LogCapture::contains(const QRegularExpression &pattern) const
{
    return count(pattern) > 0;
}

qsizetype LogCapture::count(const QString &substring) const
{
    const QList<LogRecord> all = records();
    return std::count_if(all.cbegin(), all.cend(), [&](const LogRecord &r) { return r.message.contains(substring); });
}

qsizetype LogCapture::count(const QRegularExpression &pattern) const
{
    const QList<LogRecord> all = records();
    return std::count_if(
        all.cbegin(), all.cend(), [&](const LogRecord &r) { return pattern.match(r.message).hasMatch(); });
}

void LogCapture::clear()
{
    QMutexLocker locker(&registryMutex());
    d->records.clear();
}
