#pragma once

#include <QLoggingCategory>

// The diagnostics channel of the widgets. Internal: applications switch it on through logging
// rules ("org.travo.nimbe.vemo_ui.debug=true"), they never reach the object itself.
const QLoggingCategory &vemoUiLogCategory();
