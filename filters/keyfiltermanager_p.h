#pragma once

#include <Vemo/vemo_export.h>

#include <QObject>
#include <QVariant>

#include <gpgme++/global.h>

#include <memory>
#include <vector>

namespace Vemo {

class KeyFilter;
class KeyFilterManager;

// Tells of each filter manager made. The manager goes when the application quits and the next
// request makes a new one: what shows its list (a filter model kept past the loop) follows it.
// Never destroyed, as what follows it may be destroyed after main() returned.
class KeyFilterManagerBirths : public QObject
{
    Q_OBJECT
public:
    static KeyFilterManagerBirths &instance();

Q_SIGNALS:
    void made(Vemo::KeyFilterManager *manager);
};

// Drops the default key filters that contradict the protocol and makes the others require it;
// other filters stay as they are. Shared with the filter model.
VEMO_TESTS_EXPORT void adjustFiltersToProtocol(
    std::vector<std::shared_ptr<KeyFilter>> &filters, GpgME::Protocol protocol);

// The item data of one filter row, the same in the manager's model and the filter model.
QVariant filterData(const std::shared_ptr<KeyFilter> &filter, int role);

} // namespace Vemo
