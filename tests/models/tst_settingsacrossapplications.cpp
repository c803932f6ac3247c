// The key list models' texts follow the default locale under every application object of the
// process, also under one made after an earlier one was destroyed before its event loop ran (as
// a program that runs a first dialog or check in an application object of its own does). Its
// own main(): the first application object is made and destroyed before the test runs.

#include <Vemo/models/abstractkeylistmodel.h>

#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// Made under the first application object, kept for the second one: no new listing.
std::unique_ptr<Test::KeyArena> arena;
std::unique_ptr<Model> model;

QString validFrom()
{
    return model->index(0, Model::ValidFromColumn).data().toString();
}

} // namespace

class SettingsAcrossApplicationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase()
    {
        model.reset();
        arena.reset();
    }

    void localeChangeShowsUnderALaterApplicationObject()
    {
        QCOMPARE(validFrom(), QStringLiteral("3/5/24"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(validFrom(), QStringLiteral("05.03.24"), Vemo::Test::scaledMs(5000));
    }
};

int main(int argc, char *argv[])
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        QCoreApplication first(argc, argv);
        arena = std::make_unique<Test::KeyArena>();
        auto b = arena->key();
        b.fingerprint("A000000000000000000000000000000000000001").protocol(GpgME::OpenPGP).keyListMode(0x1);
        b.subkey().capabilities("sc").timestamp(1709640000);
        b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org");
        model.reset(Model::createFlatKeyListModel(nullptr));
        model->setKeys({b.key()});
        // Asked for in the first pass of a loop that never runs.
        if (validFrom() != QStringLiteral("3/5/24")) {
            qCritical("the first application object shows %s", qPrintable(validFrom()));
            return 1;
        }
    }
    QCoreApplication second(argc, argv);
    SettingsAcrossApplicationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsacrossapplications.moc"
