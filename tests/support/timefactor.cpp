/*
 * Reads the factor that scales the tests' waits once per process, and multiplies a wait by it,
 * capping the result at INT_MAX.
 */
#include "support/timefactor.h"

#include <QByteArray>
#include <QtGlobal>

#include <climits>

double Vemo::Test::timeFactor()
{
    // The environment is read on the first call only; a later change has no effect.
    static const double factor = [] {
        const QByteArray value = qgetenv("VEMO_TEST_TIME_FACTOR");
        if (value.isEmpty()) {
            return 1.0;
        }
        bool ok = false;
        const double parsed = value.toDouble(&ok);
        // The negated comparison also turns away NaN.
        if (!ok || !(parsed > 0)) {
            qFatal("VEMO_TEST_TIME_FACTOR=%s is not a positive number", value.constData());
        }
        return parsed;
    }();
    return factor;
}

int Vemo::Test::scaledMs(int milliseconds)
{
    const double scaled = milliseconds * timeFactor();
    // E.g. 30000 with a factor of 2.5 gives 75000.
    return scaled >= INT_MAX ? INT_MAX : int(scaled);
}
