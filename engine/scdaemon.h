#pragma once

#include <Vemo/vemo_export.h>

#include <gpgme++/error.h>

#include <string>
#include <vector>

namespace Vemo::SCDaemon {

// The names of the smart-card readers that scdaemon knows, asked through gpg-agent; empty on any
// failure (err says which). Blocks the calling thread.
VEMO_EXPORT std::vector<std::string> getReaders(GpgME::Error &err);

} // namespace Vemo::SCDaemon
