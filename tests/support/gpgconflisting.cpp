#include "support/gpgconflisting.h"

#include <QProcess>
#include <QStringList>

QString Vemo::Test::gpgconfLine(const QString &component, const QString &option)
{
    QProcess p;
    p.start(QStringLiteral("gpgconf"), {QStringLiteral("--list-options"), component});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return QStringLiteral("<gpgconf failed>");
    }
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(option + u':')) {
            return line;
        }
    }
    return {};
}

QString Vemo::Test::valueField(const QString &line)
{
    return line.section(u':', 9, 9);
}
