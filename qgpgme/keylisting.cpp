/*
 * Runs one key listing on a worker's context and sorts its keys. listKeys starts the listing,
 * pulls keys until an error or a null key, hands each key to onKey before collecting it, then ends
 * the listing and merges in any error that is not the normal end.
 */
#include <Vemo/qgpgme/keylisting_p.h>
#include <Vemo/qgpgme/stablesort_p.h>

#include <gpg-error.h>

#include <algorithm>
#include <cstring>

using namespace QGpgME;

GpgME::KeyListResult QGpgME::listKeys(GpgME::Context *context, const std::vector<std::string> &patterns,
    bool secretOnly, std::vector<GpgME::Key> &keys, const std::function<bool()> &isCanceled,
    const std::function<void(const GpgME::Key &)> &onKey)
{
    std::vector<const char *> raw;
    // The array ends in a null pointer and points into patterns, so patterns must outlive the
    // listing.
    raw.reserve(patterns.size() + 1);
    for (const std::string &p : patterns) {
        raw.push_back(p.c_str());
    }
    raw.push_back(nullptr);

    GpgME::Error error = patterns.empty() ? context->startKeyListing(static_cast<const char *>(nullptr), secretOnly)
                                          : context->startKeyListing(raw.data(), secretOnly);
    if (error) {
        return GpgME::KeyListResult(error);
    }
    while (true) {
        if (isCanceled()) {
            context->cancelPendingOperation();
        }
        GpgME::Key key = context->nextKey(error);
        if (error || key.isNull()) {
            break;
        }
        if (onKey) {
            onKey(key);
        }
        keys.push_back(key);
    }
    GpgME::KeyListResult result = context->endKeyListing();
    if (isCanceled()) {
        return GpgME::KeyListResult(GpgME::Error::fromCode(GPG_ERR_CANCELED));
    }
    // GPG_ERR_EOF is the normal end of the keys; another error is merged only when endKeyListing
    // reported none of its own.
    if (error && gpg_err_code(error.encodedError()) != GPG_ERR_EOF && !result.error()) {
        result.mergeWith(GpgME::KeyListResult(error));
    }
    return result;
}

void QGpgME::sortByFingerprint(std::vector<GpgME::Key> &keys)
{
    stableSort(keys, [](const GpgME::Key &a, const GpgME::Key &b) {
        const char *fa = a.primaryFingerprint();
        const char *fb = b.primaryFingerprint();
        if (!fa || !fb) {
            // A key without a fingerprint orders first; two such keys compare equal and keep their
            // order.
            return !fa && fb;
        }
        return std::strcmp(fa, fb) < 0;
    });
}
