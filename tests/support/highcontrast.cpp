#include "support/highcontrast.h"
#include "support/timefactor.h"

#include <QCoreApplication>
#include <QProcess>

// Reruns one test function in a child copy of this test binary, with high-contrast mode set in the
// child's environment and its output forwarded.
int Vemo::Test::runInHighContrast(const char *testFunction)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEMO_HIGH_CONTRAST_MODE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(testFunction)});
    // On a timeout the child is killed and reaped before -1 is returned; a crash also gives -1,
    // through the check below.
    if (!child.waitForFinished(Vemo::Test::scaledMs(60000))) {
        child.kill();
        child.waitForFinished(Vemo::Test::scaledMs(30000));
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}
