#pragma once

// Helpers for widgets that show a stack of models (a combo box over proxies over a key list
// model) on the real key cache.

#include <QAbstractItemModelTester>

#include <memory>
#include <vector>

class QAbstractItemModel;

namespace Vemo {
class KeyCache;
}

namespace Vemo::Test {

// Watches model and every model below it (through QAbstractProxyModel::sourceModel) with a
// QAbstractItemModelTester that fails the running test, for as long as the result lives.
std::vector<std::unique_ptr<QAbstractItemModelTester>> testModelStack(QAbstractItemModel *model);

// The process-wide key cache after its first listing of $GNUPGHOME (waits up to 30 s for it).
std::shared_ptr<KeyCache> listedKeyCache();

} // namespace Vemo::Test
