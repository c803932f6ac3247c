#pragma once

// What a parsed DN must look like after it has been written and read again: the writer leaves out
// attributes with an empty name or value and trims both; the reader upper-cases names and replaces
// an OID (or the alias ST) by its name.

#include <Vemo/qgpgme/dn.h>

#include <QStringList>

#include <cstdlib>

namespace FuzzDn {

inline QString nameAsReadBack(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (const char *mapped = QGpgME::DN::attributeNameForOID(trimmed.toUtf8().constData()))
        return QString::fromUtf8(mapped).toUpper();
    return trimmed.toUpper();
}

template<typename Range>
QStringList expectedAfterRoundTrip(const Range &attributes)
{
    QStringList out;
    for (const QGpgME::DN::Attribute &a : attributes) {
        if (a.name().trimmed().isEmpty() || a.value().isEmpty())
            continue;
        out.append(nameAsReadBack(a.name()) + QLatin1Char('=') + a.value().trimmed());
    }
    return out;
}

template<typename Range>
QStringList flat(const Range &attributes)
{
    QStringList out;
    for (const QGpgME::DN::Attribute &a : attributes)
        out.append(a.name() + QLatin1Char('=') + a.value());
    return out;
}

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace FuzzDn
