#include <Vemo/platform/tvwidgetslog_p.h>

// Never destroyed, unlike Q_LOGGING_CATEGORY's: objects that go at the end of the process still log.
const QLoggingCategory &tvWidgetsLog()
{
    static const QLoggingCategory *const category = new QLoggingCategory("org.travo.nimbe.tvf6.widgets", QtInfoMsg);
    return *category;
}
