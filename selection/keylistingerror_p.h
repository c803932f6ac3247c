#pragma once

// The message box of a key listing that failed, shared by the key selection dialog and the key
// requesters. Private to the key selection widgets; not installed.

#include <QString>

class QWidget;

namespace GpgME {
class Error;
}

namespace Vemo::Selection {

// Shows the error box "Key Listing Failed" with the engine's text of the error, parented to parent
// (not null). The box runs a nested event loop: false when parent was deleted meanwhile, and the
// caller then touches nothing of it.
[[nodiscard]] bool showKeyListingError(QWidget *parent, const GpgME::Error &error);

} // namespace Vemo::Selection
