#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

namespace Vemo {

// The process-wide display order of distinguished-name attributes and the labels of the common
// attribute names. "_X_" in an order marks where the attributes it does not name go.
namespace DNAttributes {

// The stored order, or the default order while the stored one is empty.
VEMO_EXPORT QStringList order();
// Stores a copy of order as given (no validation, no case change); an empty list brings back the
// default order.
VEMO_EXPORT void setOrder(const QStringList &order);
// "CN", "L", "_X_", "OU", "O", "C".
VEMO_EXPORT QStringList defaultOrder();
// The names that have a label, in ascending order.
VEMO_EXPORT QStringList names();
// The translated label of name (trimmed, upper-cased); empty when the name has none.
VEMO_EXPORT QString nameToLabel(const QString &name);

} // namespace DNAttributes

// The OID of an attribute name (compared without regard to ASCII case), or null. "SP" gives the
// alias "ST". Points to static data.
VEMO_EXPORT const char *oidForAttributeName(const QString &name);
// The attribute name of an OID (or of "ST"), compared without regard to ASCII case; null when there
// is none or oid is null. Points to static data.
VEMO_EXPORT const char *attributeNameForOID(const char *oid);

} // namespace Vemo
