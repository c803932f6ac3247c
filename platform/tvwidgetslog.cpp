#include <Vemo/platform/tvwidgetslog_p.h>

Q_LOGGING_CATEGORY(tvWidgetsLog, "org.travo.nimbe.tvf6.widgets", QtInfoMsg)
