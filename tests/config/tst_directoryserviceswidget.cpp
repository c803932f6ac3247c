// DirectoryServicesWidget as a user drives it: adding the Active Directory entry and LDAP servers
// through the Add menu, editing in the window-modal dialog (found and answered like a user),
// deleting, the read-only state, the engine-version dependent action, and when changed() fires.
// The list's model runs under QAbstractItemModelTester throughout.

#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/editdirectoryservicedialog.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gnupg_p.h>
#include <Vemo/qgpgme/ldapserver.h>

#include "support/configinput.h"
#include "support/ldapserverstrings.h"
#include "support/logcapture.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gpgme.h>

#include <memory>

using namespace Vemo;

namespace {

const QString uiCategory = QStringLiteral("org.travo.nimbe.vemo_ui");

KeyserverConfig server(const QString &host, KeyserverAuthentication auth = KeyserverAuthentication::Anonymous)
{
    KeyserverConfig c;
    c.setHost(host);
    c.setAuthentication(auth);
    return c;
}

KeyserverConfig activeDirectory()
{
    return server(QString(), KeyserverAuthentication::ActiveDirectory);
}

// The widget with a checked model and handles on what a user sees.
struct Harness
{
    Harness()
        : engine(GpgME::GpgSMEngine, 2, 2, 40)
        , widget(std::make_unique<DirectoryServicesWidget>())
        , list(widget->findChild<QListView *>())
        , tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest)
        , add(widget->findChild<QToolButton *>())
        , edit(findButton(QStringLiteral("Edit")))
        , remove(findButton(QStringLiteral("Delete")))
        , changed(widget.get(), &DirectoryServicesWidget::changed)
    {
        widget->show();
    }

    QPushButton *findButton(const QString &text) const
    {
        for (QPushButton *b : widget->findChildren<QPushButton *>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    QAction *action(const QString &text) const
    {
        for (QAction *a : add->menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    QStringList rows() const
    {
        QStringList texts;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            texts.append(list->model()->index(row, 0).data().toString());
        }
        return texts;
    }

    QRect rowRect(int row) const { return list->visualRect(list->model()->index(row, 0)); }

    void clickRow(int row) const { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowRect(row).center()); }

    void doubleClickRow(int row) const
    {
        // A double click arrives after its press and release.
        clickRow(row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowRect(row).center());
    }

    // Opens the Add menu with a click and picks an entry from it, as a user does.
    void chooseFromAddMenu(const QString &text) const { QVERIFY(Test::chooseFromAddMenu(widget.get(), text)); }

    std::vector<EditDirectoryServiceDialog *> dialogs() const
    {
        const auto found = widget->findChildren<EditDirectoryServiceDialog *>();
        return {found.cbegin(), found.cend()};
    }

    Testing::FakeEngineVersion engine;
    std::unique_ptr<DirectoryServicesWidget> widget;
    QListView *list;
    QAbstractItemModelTester tester;
    QToolButton *add;
    QPushButton *edit;
    QPushButton *remove;
    QSignalSpy changed;
};

// The one open edit dialog, checked to be opened as the widget promises.
EditDirectoryServiceDialog *openDialog(const Harness &h)
{
    const auto dialogs = h.dialogs();
    if (dialogs.size() != 1) {
        return nullptr;
    }
    EditDirectoryServiceDialog *dialog = dialogs.front();
    if (!dialog->isVisible() || dialog->windowModality() != Qt::WindowModal
        || !dialog->testAttribute(Qt::WA_DeleteOnClose)
        || dialog->windowTitle() != QLatin1String("LDAP Directory Service")) {
        return nullptr;
    }
    return dialog;
}

void answer(EditDirectoryServiceDialog *dialog, QDialogButtonBox::StandardButton button)
{
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(button), Qt::LeftButton);
    // The dialog deletes itself once closed.
    QPointer<EditDirectoryServiceDialog> guard(dialog);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

} // namespace

class DirectoryServicesWidgetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newWidget()
    {
        Harness h;
        QVERIFY(h.add && h.edit && h.remove);
        QVERIFY(h.rows().isEmpty());
        QVERIFY(h.add->isEnabled());
        QVERIFY(!h.edit->isEnabled());
        QVERIFY(!h.remove->isEnabled());
        QCOMPARE(h.add->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(h.list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(h.list->accessibleName(), QStringLiteral("Directory services"));
        QVERIFY(h.action(QStringLiteral("Active Directory"))->isEnabled());
        QVERIFY(h.action(QStringLiteral("LDAP Server"))->isEnabled());
        QVERIFY(h.widget->keyservers().empty());
    }

    void activeDirectoryEntry()
    {
        Harness h;
        h.widget->setKeyservers({server(QStringLiteral("ldap.example.org"))});
        h.changed.clear();
        QAction *ad = h.action(QStringLiteral("Active Directory"));

        h.chooseFromAddMenu(QStringLiteral("Active Directory"));
        QCOMPARE(h.rows(), QStringList({"ldap.example.org", "Active Directory"}));
        QCOMPARE(h.changed.count(), 1);
        QVERIFY(h.list->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!ad->isEnabled());
        QVERIFY(h.widget->keyservers().back() == activeDirectory());

        // It cannot be edited, neither with the button nor with a double click; it can be deleted.
        h.clickRow(1);
        QVERIFY(!h.edit->isEnabled());
        QVERIFY(h.remove->isEnabled());
        Test::LogCapture log({uiCategory});
        h.doubleClickRow(1);
        QVERIFY(h.dialogs().empty());
        QVERIFY2(log.contains(QStringLiteral("editKeyserver selected keyserver (id: 1 ) cannot be modified")),
            qPrintable(log.messages(uiCategory).join(u'\n')));

        QTest::mouseClick(h.remove, Qt::LeftButton);
        QCOMPARE(h.rows(), QStringList({"ldap.example.org"}));
        QCOMPARE(h.changed.count(), 2);
        QVERIFY(ad->isEnabled());
    }

    void activeDirectoryWithHostIsAServer()
    {
        Harness h;
        h.widget->setKeyservers({server(QStringLiteral("dc.corp.example"), KeyserverAuthentication::ActiveDirectory)});
        QCOMPARE(h.rows(), QStringList({"dc.corp.example"}));
        // The entry without host can still be added.
        QVERIFY(h.action(QStringLiteral("Active Directory"))->isEnabled());
        h.clickRow(0);
        QVERIFY(h.edit->isEnabled());
        QTest::mouseClick(h.edit, Qt::LeftButton);
        EditDirectoryServiceDialog *dialog = openDialog(h);
        QVERIFY(dialog);
        QCOMPARE(dialog->keyserver(), h.widget->keyservers().front());
        answer(dialog, QDialogButtonBox::Cancel);
    }

    void activeDirectoryNeedsEngineVersion_data()
    {
        QTest::addColumn<int>("patch");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("2.2.27") << 27 << false;
        QTest::newRow("2.2.28") << 28 << true;
    }

    void activeDirectoryNeedsEngineVersion()
    {
        QFETCH(int, patch);
        QFETCH(bool, enabled);
        Testing::FakeEngineVersion engine(GpgME::GpgSMEngine, 2, 2, patch);
        // Built and updated under that engine.
        DirectoryServicesWidget widget;
        QToolButton *add = widget.findChild<QToolButton *>();
        QAction *ad = add->menu()->actions().at(0);
        QCOMPARE(ad->text(), QStringLiteral("Active Directory"));
        QCOMPARE(ad->isEnabled(), enabled);
        widget.setKeyservers({server(QStringLiteral("h.example"))});
        widget.setReadOnly(true);
        QCOMPARE(ad->isEnabled(), enabled);
    }

    // An engine whose version cannot be read counts as too old.
    void activeDirectoryNeedsAKnownEngine()
    {
        gpgme_engine_info_t info = nullptr;
        QCOMPARE(gpgme_get_engine_info(&info), GPG_ERR_NO_ERROR);
        QByteArray gpgsm;
        for (; info; info = info->next) {
            if (info->protocol == GPGME_PROTOCOL_CMS) {
                gpgsm = info->file_name;
            }
        }
        QVERIFY(!gpgsm.isEmpty());
        Testing::clearEngineVersion(GpgME::GpgSMEngine);
        QCOMPARE(gpgme_set_engine_info(GPGME_PROTOCOL_CMS, "/nonexistent/gpgsm", nullptr), GPG_ERR_NO_ERROR);
        const auto restore = qScopeGuard([&gpgsm]() {
            gpgme_set_engine_info(GPGME_PROTOCOL_CMS, gpgsm.constData(), nullptr);
            Testing::clearEngineVersion(GpgME::GpgSMEngine);
        });
        QVERIFY(!engineIsVersion(0, 0, 0, GpgME::GpgSMEngine));
        DirectoryServicesWidget widget;
        QAction *ad = widget.findChild<QToolButton *>()->menu()->actions().at(0);
        QVERIFY(!ad->isEnabled());
    }

    void addLdapServer()
    {
        Harness h;
        h.widget->setKeyservers({server(QStringLiteral("first.example"))});
        h.changed.clear();

        // Cancelled: nothing changes.
        h.chooseFromAddMenu(QStringLiteral("LDAP Server"));
        EditDirectoryServiceDialog *dialog = openDialog(h);
        QVERIFY(dialog);
        QCOMPARE(dialog->keyserver(), KeyserverConfig());
        answer(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(h.rows(), QStringList({"first.example"}));
        QCOMPARE(h.changed.count(), 0);

        // Accepted: one new last row with what was typed.
        h.chooseFromAddMenu(QStringLiteral("LDAP Server"));
        dialog = openDialog(h);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit")), QStringLiteral("new.example"));
        answer(dialog, QDialogButtonBox::Ok);
        QCOMPARE(h.rows(), QStringList({"first.example", "new.example"}));
        QCOMPARE(h.changed.count(), 1);
        QVERIFY(h.widget->keyservers().back() == server(QStringLiteral("new.example")));
    }

    void editServer()
    {
        Harness h;
        KeyserverConfig second = server(QStringLiteral("second.example"));
        second.setPort(3269);
        h.widget->setKeyservers({server(QStringLiteral("first.example")), second});
        h.changed.clear();

        h.clickRow(1);
        QVERIFY(h.edit->isEnabled());
        QTest::mouseClick(h.edit, Qt::LeftButton);
        EditDirectoryServiceDialog *dialog = openDialog(h);
        QVERIFY(dialog);
        QCOMPARE(dialog->keyserver(), second);
        auto host = dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
        host->selectAll();
        QTest::keyClicks(host, QStringLiteral("renamed.example"));
        answer(dialog, QDialogButtonBox::Ok);
        second.setHost(QStringLiteral("renamed.example"));
        QCOMPARE(h.rows(), QStringList({"first.example", "renamed.example"}));
        QVERIFY(h.widget->keyservers().at(1) == second);
        QCOMPARE(h.changed.count(), 1);

        // A double click opens the row too; accepting without a change still reports one.
        h.doubleClickRow(0);
        dialog = openDialog(h);
        QVERIFY(dialog);
        QCOMPARE(dialog->keyserver(), server(QStringLiteral("first.example")));
        answer(dialog, QDialogButtonBox::Ok);
        QCOMPARE(h.changed.count(), 2);
        QCOMPARE(h.rows(), QStringList({"first.example", "renamed.example"}));
    }

    void readOnly()
    {
        Harness h;
        h.widget->setKeyservers({server(QStringLiteral("first.example")), server(QStringLiteral("second.example"))});
        h.clickRow(0);
        QVERIFY(h.edit->isEnabled() && h.remove->isEnabled());
        h.widget->setReadOnly(true);
        QVERIFY(!h.add->isEnabled());
        QVERIFY(!h.edit->isEnabled());
        QVERIFY(!h.remove->isEnabled());
        QVERIFY(h.action(QStringLiteral("Active Directory"))->isEnabled());
        h.doubleClickRow(1);
        QVERIFY(h.dialogs().empty());
        // A later selection change keeps the buttons disabled.
        h.clickRow(1);
        QVERIFY(!h.edit->isEnabled() && !h.remove->isEnabled());

        h.widget->setReadOnly(false);
        QVERIFY(h.add->isEnabled() && h.edit->isEnabled() && h.remove->isEnabled());
    }

    // A stored server string the library cannot read shows as it is stored, marked; it cannot
    // be edited, only deleted, and the other rows keep their places.
    void unreadableServer()
    {
        Harness h;
        const KeyserverConfig garbage = KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl("garbage one"));
        h.widget->setKeyservers({server(QStringLiteral("a.example")), garbage, server(QStringLiteral("b.example"))});
        QCOMPARE(h.rows(), QStringList({"a.example", "garbage one (unreadable, cannot be edited)", "b.example"}));
        h.clickRow(1);
        QVERIFY(!h.edit->isEnabled());
        QVERIFY(h.remove->isEnabled());
        h.doubleClickRow(1);
        QVERIFY(h.dialogs().empty());
        QTest::mouseClick(h.edit, Qt::LeftButton);
        QVERIFY(h.dialogs().empty());
        QCOMPARE(h.widget->keyservers().at(1), garbage);

        QTest::mouseClick(h.remove, Qt::LeftButton);
        QCOMPARE(h.rows(), QStringList({"a.example", "b.example"}));
    }

    // The password of a stored string the library cannot read shows in no row and in no
    // accessible name, in whichever form the string holds it.
    void unreadablePasswordsMasked_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("colon form") << QByteArray("h.example:38x:cn=reader:S3cret:o=Example:")
                                    << "h.example:38x:cn=reader:****:";
        QTest::newRow("ldap: prefix") << QByteArray("ldap:u.example:38x:user:S3cret::") << "ldap:u.example:38x:****::";
        QTest::newRow("URL form") << QByteArray("ldap://dave:S3cret@u.example:38x") << "ldap://dave:****@u.example:38x";
        QTest::newRow("bad host") << QByteArray("bad host:389:frank:S3cret::") << "bad host:389:frank:****::";
        QTest::newRow("shifted fields") << QByteArray("h:389:u:S3:cret:dc=x:starttls") << "h:389:u:****";
        QTest::newRow("URL form with colon fields")
            << QByteArray("ldap://ldap.example.org:389:admin@example.org:S3cret:dc=example:")
            << "ldap://ldap.example.org:****@example.org:****:";
        QTest::newRow("\"://\" in the base DN")
            << QByteArray("a.example:389:user:S3cret:cn=x://y:z@w:") << "a.example:389:user:****:";
    }

    void unreadablePasswordsMasked()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        Harness h;
        h.widget->setKeyservers({KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(stored))});
        const QString row = shown + QStringLiteral(" (unreadable, cannot be edited)");
        QCOMPARE(h.rows(), QStringList {row});
        const QModelIndex index = h.list->model()->index(0, 0);
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(h.list);
        QVERIFY(view);
        bool found = false;
        for (int i = 0; i < view->childCount(); ++i) {
            const QString name = view->child(i)->text(QAccessible::Name);
            QVERIFY2(!name.contains(QLatin1String("S3")), qPrintable(name));
            found = found || name == row;
        }
        QVERIFY(found);
        QVERIFY(!index.data(Qt::ToolTipRole).toString().contains(QLatin1String("S3")));
        const KeyserverConfig kept = h.widget->keyservers().at(0);
        QVERIFY(!kept.toUrl().toString().contains(QLatin1String("S3")));
        QList<QByteArray> written;
        QVERIFY(QGpgME::ldapUrlsToServerStrings({kept.toUrl()}, &written));
        QCOMPARE(written, QList<QByteArray> {stored});
    }

    // Whatever a stored string holds, its row, the row's accessible name, the text Ctrl+C copies
    // from it and its tool tip never show its password.
    void generatedPasswordsNeverShown()
    {
        QRandomGenerator random(Test::propertySeed(5505));
        Harness h;
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(h.list);
        QVERIFY(view);
        int copied = 0;
        for (int round = 0; round < 40; ++round) {
            std::vector<KeyserverConfig> servers;
            QStringList secrets;
            QList<QByteArray> stored;
            for (int i = 0; i < 25; ++i) {
                const Test::GeneratedServer server = Test::generatedServer(random);
                servers.push_back(KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(server.stored)));
                secrets.append(server.secret);
                stored.append(server.stored);
            }
            h.widget->setKeyservers(servers);
            QStringList shown;
            for (int row = 0; row < int(servers.size()); ++row) {
                const QModelIndex index = h.list->model()->index(row, 0);
                h.list->setCurrentIndex(index);
                QGuiApplication::clipboard()->setText(QStringLiteral("before"));
                QTest::keySequence(h.list, QKeySequence::Copy);
                const QString copy = QGuiApplication::clipboard()->text();
                copied += copy == index.data().toString() ? 1 : 0;
                shown << index.data().toString() << index.data(Qt::ToolTipRole).toString()
                      << index.data(Qt::AccessibleTextRole).toString() << copy;
            }
            for (int i = 0; i < view->childCount(); ++i) {
                shown << view->child(i)->text(QAccessible::Name) << view->child(i)->text(QAccessible::Description);
            }
            for (const QString &text : std::as_const(shown)) {
                for (qsizetype i = 0; i < secrets.size(); ++i) {
                    QVERIFY2(!text.contains(secrets.at(i)),
                        qPrintable(QStringLiteral("round %1, string %2 shows \"%3\"")
                                .arg(round)
                                .arg(QString::fromUtf8(stored.at(i)), text)));
                }
            }
        }
        // The copies were made, of the rows' texts.
        QCOMPARE(copied, 40 * 25);
    }

    // Confirming the edit dialog without a change keeps what the row stood for; a change makes
    // the row a server of its own fields and leaves the other rows alone, also one that spells
    // the same server.
    void editKeepsTheOtherSpelling()
    {
        Harness h;
        const QList<QByteArray> stored {"ldap://a.example:389/o=x", "a.example:389:::o=x:"};
        h.widget->setKeyservers({KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(stored.at(0))),
            KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(stored.at(1)))});
        const auto written = [&h]() {
            QList<QUrl> urls;
            for (const KeyserverConfig &server : h.widget->keyservers()) {
                urls.append(server.toUrl());
            }
            QList<QByteArray> out;
            return QGpgME::ldapUrlsToServerStrings(urls, &out) ? out : QList<QByteArray> {"<refused>"};
        };
        h.clickRow(0);
        QTest::mouseClick(h.edit, Qt::LeftButton);
        EditDirectoryServiceDialog *dialog = openDialog(h);
        QVERIFY(dialog);
        answer(dialog, QDialogButtonBox::Ok);
        QCOMPARE(written(), stored);

        h.clickRow(0);
        QTest::mouseClick(h.edit, Qt::LeftButton);
        dialog = openDialog(h);
        QVERIFY(dialog);
        auto host = dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
        host->selectAll();
        QTest::keyClicks(host, QStringLiteral("c.example"));
        answer(dialog, QDialogButtonBox::Ok);
        QCOMPARE(h.rows(), QStringList({"c.example", "a.example"}));
        QCOMPARE(written(), (QList<QByteArray> {"c.example:389:::o=x:", stored.at(1)}));
    }

    // Every way of leaving the edit dialog but OK leaves the row as it was stored, whatever was
    // changed in it before.
    void leavingTheDialogKeepsTheRow_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close") << "close";
        QTest::newRow("reject") << "reject";
    }

    void leavingTheDialogKeepsTheRow()
    {
        QFETCH(QString, route);
        Harness h;
        const QByteArray stored = "Q.EXAMPLE:0:u:pw::";
        h.widget->setKeyservers({KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(stored))});
        h.clickRow(0);
        QTest::mouseClick(h.edit, Qt::LeftButton);
        QPointer<EditDirectoryServiceDialog> dialog = openDialog(h);
        QVERIFY(dialog);
        Test::typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit")), QStringLiteral("c.example"));
        if (route == QLatin1String("Cancel")) {
            QTest::mouseClick(
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        } else if (route == QLatin1String("Escape")) {
            QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit")), Qt::Key_Escape);
        } else if (route == QLatin1String("close")) {
            dialog->close();
        } else {
            dialog->reject();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QList<QByteArray> written;
        QVERIFY(QGpgME::ldapUrlsToServerStrings({h.widget->keyservers().at(0).toUrl()}, &written));
        QCOMPARE(written, QList<QByteArray> {stored});
    }

    void setAndClear()
    {
        Harness h;
        h.widget->setKeyservers({});
        h.widget->clear();
        QCOMPARE(h.changed.count(), 0);

        const std::vector<KeyserverConfig> two = {server(QStringLiteral("b.example")), activeDirectory()};
        h.widget->setKeyservers(two);
        QCOMPARE(h.changed.count(), 1);
        QVERIFY(h.widget->keyservers() == two);
        QCOMPARE(h.rows(), QStringList({"b.example", "Active Directory"}));
        QVERIFY(!h.action(QStringLiteral("Active Directory"))->isEnabled());

        // Replacing removes the old rows and inserts the new ones: two changes.
        h.changed.clear();
        const std::vector<KeyserverConfig> three = {server(QStringLiteral("c.example")),
            server(QStringLiteral("a.example")), server(QStringLiteral("c.example"))};
        h.widget->setKeyservers(three);
        QCOMPARE(h.changed.count(), 2);
        QVERIFY(h.widget->keyservers() == three);
        QVERIFY(h.action(QStringLiteral("Active Directory"))->isEnabled());

        h.changed.clear();
        h.clickRow(2);
        h.widget->clear();
        QCOMPARE(h.changed.count(), 1);
        QVERIFY(h.rows().isEmpty());
        QVERIFY(!h.edit->isEnabled() && !h.remove->isEnabled());
    }

    // The row an open dialog edits is fixed when it opens; if the list shrinks meanwhile, accepting
    // changes nothing.
    void listShrinksWhileEditing()
    {
        Harness h;
        h.widget->setKeyservers({server(QStringLiteral("first.example")), server(QStringLiteral("second.example"))});
        h.clickRow(1);
        QTest::mouseClick(h.edit, Qt::LeftButton);
        EditDirectoryServiceDialog *dialog = openDialog(h);
        QVERIFY(dialog);
        h.widget->setKeyservers({server(QStringLiteral("only.example"))});
        h.changed.clear();
        Test::LogCapture log({uiCategory});
        answer(dialog, QDialogButtonBox::Ok);
        QCOMPARE(h.changed.count(), 0);
        QCOMPARE(h.rows(), QStringList({"only.example"}));
        QVERIFY2(log.contains(QStringLiteral("updateKeyserver invalid keyserver id: 1")),
            qPrintable(log.messages(uiCategory).join(u'\n')));
    }

    // Closing the widget with a dialog still open takes the dialog with it.
    void widgetGoesWithOpenDialog()
    {
        Harness h;
        h.chooseFromAddMenu(QStringLiteral("LDAP Server"));
        QPointer<EditDirectoryServiceDialog> dialog = openDialog(h);
        QVERIFY(dialog);
        h.widget.reset();
        QVERIFY(!dialog);
    }
};

QTEST_MAIN(DirectoryServicesWidgetTest)
#include "tst_directoryserviceswidget.moc"
