#pragma once

// Internal to the library; not installed.

#include <Vemo/widgets/nameandemailwidget.h>

namespace Vemo::_detail {

// Both inputs determine their errors now, as if editing of each had just ended, so that a required
// field that was never touched reports its error too.
void determineInputErrors(NameAndEmailWidget &widget);

} // namespace Vemo::_detail
