/*
 * Puts a model tester on a model and on every source model beneath it, and hands out the
 * process-wide key cache once it has listed its keys. Each tester fails the running test as soon
 * as its model breaks a model rule.
 */
#include "support/modelstack.h"
#include "support/timefactor.h"

#include <Vemo/keycache/keycache.h>

#include <QAbstractProxyModel>
#include <QSignalSpy>

std::vector<std::unique_ptr<QAbstractItemModelTester>> Vemo::Test::testModelStack(QAbstractItemModel *model)
{
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    while (model) {
        testers.push_back(
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        const auto *proxy = qobject_cast<QAbstractProxyModel *>(model);
        // A model that is not a proxy ends the walk, so a plain model gets one tester.
        model = proxy ? proxy->sourceModel() : nullptr;
    }
    return testers;
}

std::shared_ptr<Vemo::KeyCache> Vemo::Test::listedKeyCache()
{
    std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    // An initialized cache is returned as it is, with no second listing.
    if (!cache->initialized()) {
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        done.wait(Vemo::Test::scaledMs(30000));
    }
    return cache;
}
