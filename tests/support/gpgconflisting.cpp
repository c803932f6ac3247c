/*
 * Asks gpgconf itself about one option, then takes the colon-separated answer apart and decodes
 * the entries of string list values.
 */
#include "support/gpgconflisting.h"
#include "support/timefactor.h"

#include <QProcess>
#include <QStringList>

QString Vemo::Test::gpgconfLine(const QString &component, const QString &option)
{
    QProcess p;
    p.start(QStringLiteral("gpgconf"), {QStringLiteral("--list-options"), component});
    if (!p.waitForFinished(Vemo::Test::scaledMs(30000)) || p.exitCode() != 0) {
        return QStringLiteral("<gpgconf failed>");
    }
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // The trailing colon keeps an option from matching a longer option whose name starts the
        // same way.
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

QStringList Vemo::Test::stringValues(const QString &line)
{
    QStringList out;
    const QString field = valueField(line);
    // An empty field gives an empty list, not a list with one empty string.
    if (field.isEmpty()) {
        return out;
    }
    // Example: the field "a,"b%2cc gives "a" and "b,c", because the escaped comma survives the
    // split and is decoded only afterwards.
    for (QString value : field.split(u',')) {
        if (value.startsWith(u'"')) {
            value.remove(0, 1);
        }
        out.append(QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8())));
    }
    return out;
}
