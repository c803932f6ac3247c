// The certificate creation dialog's team key option with an engine that does not answer.

#include "support/timefactor.h"

#include <Vemo/engine/gnupg.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gpgme.h>

using namespace Vemo;

class TeamKeyTrialTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A gpg that does not answer the trial must not freeze the dialog: showing the option stays
    // quick, and the next dialog does not wait again. A program of its own, as the gpg path is fixed
    // at its first use in a process.
    void teamKeyTrialOfAnEngineThatHangs()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString script = bin.filePath(QStringLiteral("gpg"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ncase \"$*\" in *--version*) exec /usr/bin/gpg --version;; esac\nexec sleep 25\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        gpgme_set_engine_info(GPGME_PROTOCOL_OpenPGP, QFile::encodeName(script).constData(), nullptr);
        const auto restore = qScopeGuard([] { gpgme_set_engine_info(GPGME_PROTOCOL_OpenPGP, nullptr, nullptr); });
        if (Vemo::gpgPath() != script) {
            QSKIP("the gpg path was fixed earlier in this process: run this function alone");
        }
        QList<qint64> took;
        for (int dialogs = 0; dialogs < 2; ++dialogs) {
            OpenPGPCertificateCreationDialog dialog;
            QElapsedTimer timer;
            timer.start();
            dialog.showTeamKeyOption(true);
            took.append(timer.elapsed());
        }
        qDebug() << "showTeamKeyOption(true) took" << took << "ms";
        for (const qint64 ms : took) {
            QVERIFY2(ms < Vemo::Test::scaledMs(2000), "the GUI thread waited for gpg");
        }
    }
};

QTEST_MAIN(TeamKeyTrialTest)
#include "tst_teamkeytrial.moc"
