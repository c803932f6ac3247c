#pragma once

// The message box of a key listing that failed, shared by the key selection dialog and the key
// requesters. Private to the key selection widgets; not installed.

#include <QString>

class QWidget;

namespace GpgME {
class Error;
}

namespace Vemo::Selection {

// Shows the error box "Key Listing Failed" with the engine's text of the error, parented to parent.
void showKeyListingError(QWidget *parent, const GpgME::Error &error);

} // namespace Vemo::Selection
