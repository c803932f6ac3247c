#pragma once

// The two columns through which the key selection dialog shows keys ("Key ID" and "User ID"),
// with a status icon and a rich tool tip judged by checkKeyUsage against the dialog's mask. Private
// to the key selection widgets; not installed.

#include <Vemo/selection/keylistview.h>
#include <Vemo/vemo_export.h>

namespace Vemo::Selection {

// A new strategy for a key list view, which takes ownership of it. A mask of 0 accepts every key
// (with a warning: AllKeys is what callers mean).
VEMO_TESTS_EXPORT KeyListView::ColumnStrategy *newKeyUsageColumnStrategy(unsigned int keyUsage);

} // namespace Vemo::Selection
