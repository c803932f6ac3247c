#pragma once

#include <gpgme++/context.h>
#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <functional>
#include <string>
#include <vector>

namespace QGpgME {

// One key listing on a worker's context: calls onKey for each key (when set) and collects the
// keys. Stops early, with a cancelled result, once isCanceled answers true.
GpgME::KeyListResult listKeys(GpgME::Context *context, const std::vector<std::string> &patterns, bool secretOnly,
    std::vector<GpgME::Key> &keys, const std::function<bool()> &isCanceled,
    const std::function<void(const GpgME::Key &)> &onKey = {});

// Sorts by primary fingerprint (no fingerprint first).
void sortByFingerprint(std::vector<GpgME::Key> &keys);

} // namespace QGpgME
