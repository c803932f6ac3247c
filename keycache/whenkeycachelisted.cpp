#include <Vemo/keycache/whenkeycachelisted_p.h>

#include <Vemo/keycache/keycache.h>

#include <QCoreApplication>
#include <QMetaObject>

using namespace Vemo;

class WhenKeyCacheListed::Private
{
public:
    void listingDone();

    std::shared_ptr<KeyCache> cache;
    std::function<void()> function;
    QMetaObject::Connection connection;
};

void WhenKeyCacheListed::Private::listingDone()
{
    QObject::disconnect(connection);
    const std::function<void()> call = std::move(function);
    function = nullptr;
    // This may be the cache's last holder, and the cache is still emitting: it goes once the
    // emission is over.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [held = std::move(cache)] { Q_UNUSED(held) }, Qt::QueuedConnection);
    }
    cache.reset();
    // Last: the call may start again or destroy the owner of this object.
    call();
}

WhenKeyCacheListed::WhenKeyCacheListed() : d(std::make_unique<Private>()) { }

WhenKeyCacheListed::~WhenKeyCacheListed()
{
    QObject::disconnect(d->connection);
}

void WhenKeyCacheListed::run(QObject *context, std::function<void()> function)
{
    cancel();
    const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    if (cache->initialized()) {
        function();
        return;
    }
    d->cache = cache;
    d->function = std::move(function);
    d->connection = QObject::connect(cache.get(), &KeyCache::keyListingDone, context, [this] { d->listingDone(); });
    // The listing never ends inside this call, so the connection sees its end.
    cache->reload();
}

void WhenKeyCacheListed::cancel()
{
    QObject::disconnect(d->connection);
    d->function = nullptr;
    d->cache.reset();
}

bool WhenKeyCacheListed::isPending() const
{
    // Also false once the context is gone, which takes the connection with it.
    return static_cast<bool>(d->connection);
}
