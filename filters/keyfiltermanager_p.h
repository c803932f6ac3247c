#pragma once

#include <Vemo/vemo_export.h>

#include <QVariant>

#include <gpgme++/global.h>

#include <memory>
#include <vector>

namespace Vemo {

class KeyFilter;

// Drops the default key filters that contradict the protocol and makes the others require it;
// other filters stay as they are. Shared with the filter model.
VEMO_TESTS_EXPORT void adjustFiltersToProtocol(
    std::vector<std::shared_ptr<KeyFilter>> &filters, GpgME::Protocol protocol);

// The item data of one filter row, the same in the manager's model and the filter model.
QVariant filterData(const std::shared_ptr<KeyFilter> &filter, int role);

} // namespace Vemo
