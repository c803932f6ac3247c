#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace Vemo::Test {

struct LogRecord
{
    QtMsgType type;
    // Lines of Qt's default category carry the name "default".
    QString category;
    QString message;
};

// Records every log line written while it lives, and switches on all levels (debug included) of
// the named categories:
//
//     Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
//     Vemo::svToInt("x");
//     QVERIFY(capture.contains(QStringLiteral("svToInt")));
//
// The previous message handler and category levels are restored on destruction. Captures may
// nest (the inner one is destroyed first); every live capture sees every line. With echo the lines
// are also passed on to the handler that was installed before, so they still reach the test log
// (QTest::ignoreMessage only sees lines that are passed on). Levels are switched through a category
// filter chained after the active one, because rules set with QLoggingCategory::setFilterRules
// cannot be read back and so could not be restored; rules set meanwhile still apply to every other
// category.
class LogCapture
{
public:
    explicit LogCapture(const QStringList &categories = {}, bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<LogRecord> records() const;
    QStringList messages(const QString &category) const;
    bool contains(const QString &substring) const;
    bool contains(const QRegularExpression &pattern) const;
    qsizetype count(const QString &substring) const;
    qsizetype count(const QRegularExpression &pattern) const;
    void clear();

    // Opaque; public only so that the message handler can reach the live captures.
    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace Vemo::Test
