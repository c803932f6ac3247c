#pragma once

#include <Vemo/vemo_export.h>

#include <functional>
#include <memory>

class QObject;

namespace Vemo {

// "Do this once the key cache has listed", for code on the GUI thread, which must never wait for
// the cache: a model's data(), a filter, a slot.
//
// run() calls the function at once when the cache has listed. Otherwise it holds the cache (so that
// the listing is not lost when the application holds none), starts its listing (one already under
// way goes on) and calls the function at the cache's next keyListingDone, whatever the listing's
// result, then lets go of the cache. The call is bound to a context object: it never comes once the
// context is destroyed. A later run(), cancel() or the destruction of this object drops a call still
// pending. A refresh that is cancelled ends with no keyListingDone; the call then waits for the next
// listing.
class VEMO_TESTS_EXPORT WhenKeyCacheListed
{
public:
    WhenKeyCacheListed();
    ~WhenKeyCacheListed();
    WhenKeyCacheListed(const WhenKeyCacheListed &) = delete;
    WhenKeyCacheListed &operator=(const WhenKeyCacheListed &) = delete;

    // context must not be null; best the object that owns this one, since a context destroyed
    // first leaves the cache held until the next run(), cancel() or the end of this object. The
    // function may call run() again or destroy this object.
    void run(QObject *context, std::function<void()> function);
    void cancel();
    bool isPending() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
