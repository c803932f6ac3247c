// Vemo::CryptoConfigModule over the in-memory configuration: the order of tabs and groups, which
// entries get a row, and what save(), reset(), defaults() and cancel() do to the editors and the
// configuration, a failing sync included.

#include <Vemo/config/cryptoconfigentrygui.h>
#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/engine/gnupg_p.h>

#include "support/configinput.h"
#include "support/fakecryptoconfig.h"
#include "support/logcapture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gpg-error.h>

#include <map>
#include <memory>
#include <optional>

using QGpgME::Testing::FakeCryptoConfig;
using QGpgME::Testing::FakeCryptoConfigEntry;
using Vemo::CryptoConfigModule;
using Entry = QGpgME::CryptoConfigEntry;

namespace {

// The logging category that every LogCapture in these tests listens on; the module's debug lines
// about group order and skipped entries, and its save warnings, are counted against it.
const QString uiCategory = QStringLiteral("org.travo.nimbe.vemo_ui");

// Each tab of the module is a QScrollArea whose inner widget is the page, so this returns that
// inner widget, or null when the tab is not a scroll area.
QWidget *page(const CryptoConfigModule &module, int tab)
{
    auto area = qobject_cast<QScrollArea *>(module.widget(tab));
    return area ? area->widget() : nullptr;
}

// Collects the objectName of every page in tab order; the expected lists in pages() show that each
// page is named after its component.
QStringList pageNames(const CryptoConfigModule &module)
{
    QStringList names;
    for (int i = 0; i < module.count(); ++i) {
        // Dereferences the page directly, so every tab is expected to be a scroll area holding a
        // page.
        names.append(page(module, i)->objectName());
    }
    return names;
}

// A page's rows as shown: "[header]" for a group header, else the row's label or check box text.
QStringList rows(const QWidget *page)
{
    // The page is expected to be laid out as a QGridLayout; the walk goes row by row, so the
    // result follows the visual order top to bottom.
    auto grid = qobject_cast<QGridLayout *>(page->layout());
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // A nested layout in column 0 marks a group header; its first item is taken as the title
        // label, and the brackets let headers be told apart from entry rows in the expected lists.
        if (QLayoutItem *first = grid->itemAtPosition(r, 0); first && first->layout()) {
            auto title = qobject_cast<QLabel *>(first->layout()->itemAt(0)->widget());
            out.append(u'[' + title->text() + u']');
            continue;
        }
        // Entry rows carry their caption in column 1; a row with nothing there, or with a layout
        // instead of a widget, adds nothing to the list.
        QLayoutItem *item = grid->itemAtPosition(r, 1);
        if (!item || !item->widget()) {
            continue;
        }
        // A label captions most editors, while a flag entry shows its text on its check box, so
        // both kinds are read.
        if (auto label = qobject_cast<QLabel *>(item->widget())) {
            out.append(label->text());
        } else if (auto check = qobject_cast<QCheckBox *>(item->widget())) {
            out.append(check->text());
        }
    }
    return out;
}

using Vemo::Test::inputLabelled;
using Vemo::Test::typeInto;

// Every CryptoConfigEntryGUI anywhere below the module, in findChildren order, copied into a
// vector so it can be used in range loops and kept.
std::vector<Vemo::CryptoConfigEntryGUI *> editors(const CryptoConfigModule &module)
{
    const auto all = module.findChildren<Vemo::CryptoConfigEntryGUI *>();
    return {all.cbegin(), all.cend()};
}

// Counts the editors that report isChanged(); the tests treat this as the number of editors whose
// values save() still has to write.
int changedEditors(const CryptoConfigModule &module)
{
    int n = 0;
    for (const auto *e : editors(module)) {
        n += e->isChanged() ? 1 : 0;
    }
    return n;
}

// Two components with editable entries of several kinds, each labelled by its description.
struct Fixture
{
    // Declared first on purpose: the member initializers below call add(), which uses config, and
    // members are initialized in declaration order.
    FakeCryptoConfig config;
    // A flag whose value and default are both false, so defaults() leaves what it shows unchanged;
    // defaultsReportEachChangedEditorOnce expects no changed signal from it.
    FakeCryptoConfigEntry *verbose = add(QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("verbose"),
        Entry::ArgType_None, false, false, false);
    // An int of 3 with no default (an invalid QVariant); after defaults() it must stay unset
    // instead of being written as the 0 its editor shows.
    FakeCryptoConfigEntry *completes = add(QStringLiteral("gpg"), QStringLiteral("Configuration"),
        QStringLiteral("completes-needed"), Entry::ArgType_Int, false, 3, QVariant());
    // A string shown as "hello" with an empty default; reset and cancel tests check that "hello"
    // comes back.
    FakeCryptoConfigEntry *comment = add(QStringLiteral("gpg"), QStringLiteral("Configuration"),
        QStringLiteral("comment"), Entry::ArgType_String, false, QStringLiteral("hello"), QString());
    // An unsigned value of 100 with a default of 15; the save test writes 3000000000, which is
    // above the int range but fits in an unsigned int.
    FakeCryptoConfigEntry *timeout = add(QStringLiteral("dirmngr"), QStringLiteral("LDAP"),
        QStringLiteral("ldaptimeout"), Entry::ArgType_UInt, false, 100u, 15u);

    // Wraps addEntry so that each description is "D" plus the name, e.g. "Dcomment" for comment,
    // which is the label inputLabelled searches for to find the input.
    FakeCryptoConfigEntry *add(const QString &component, const QString &group, const QString &name, Entry::ArgType type,
        bool list, const QVariant &value, const QVariant &defaultValue)
    {
        FakeCryptoConfigEntry *e = config.addEntry(component, group, name, type, list, value, defaultValue);
        e->setDescription(u'D' + name);
        return e;
    }
    // Counts only the four entries above that are marked dirty, i.e. changed in the configuration
    // but not yet synced; entries added later through add() are not included.
    int dirtyCount() const
    {
        int n = 0;
        for (const FakeCryptoConfigEntry *e : {verbose, completes, comment, timeout}) {
            n += e->isDirty() ? 1 : 0;
        }
        return n;
    }
};

} // namespace

class CryptoConfigModuleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Known components come first in a fixed order and the others follow alphabetically; matching
    // is case-sensitive, so "GPG" counts as unknown and comes after "gpg".
    void sortComponentList_data()
    {
        QTest::addColumn<QStringList>("components");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("fixed order") << QStringList {QStringLiteral("scdaemon"), QStringLiteral("dirmngr"),
            QStringLiteral(
                "gpg")} << QStringList {QStringLiteral("gpg"), QStringLiteral("dirmngr"), QStringLiteral("scdaemon")};
        QTest::newRow("unknown ones follow, sorted")
            << QStringList {QStringLiteral("zeta"), QStringLiteral("pinentry"), QStringLiteral("alpha"),
                   QStringLiteral("gpgsm")}
            << QStringList {QStringLiteral("gpgsm"), QStringLiteral("pinentry"), QStringLiteral("alpha"),
                   QStringLiteral("zeta")};
        QTest::newRow("case-sensitive") << QStringList {QStringLiteral("GPG"), QStringLiteral("gpg")}
                                        << QStringList {QStringLiteral("gpg"), QStringLiteral("GPG")};
    }

    void sortComponentList()
    {
        QFETCH(QStringList, components);
        QFETCH(QStringList, sorted);
        // A static function, so no configuration or module is needed.
        QCOMPARE(CryptoConfigModule::sortComponentList(components), sorted);
    }

    // Each known component has a fixed group order, and unknown groups follow the known ones in
    // the order they came in, duplicates kept (the two "X"); a component with no defined order
    // gets its groups sorted plus one debug line.
    void sortGroupList_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("sorted");
        // How many "order is not defined" debug lines the call is expected to log.
        QTest::addColumn<int>("debugLines");
        QTest::newRow("gpg-agent") << QStringLiteral("gpg-agent")
                                   << QStringList {QStringLiteral("Debug"), QStringLiteral("Extra"),
                                          QStringLiteral("Passphrase policy")}
                                   << QStringList {QStringLiteral("Passphrase policy"), QStringLiteral("Debug"),
                                          QStringLiteral("Extra")}
                                   << 0;
        QTest::newRow("dirmngr, unknown duplicates stay")
            << QStringLiteral("dirmngr")
            << QStringList {QStringLiteral("X"), QStringLiteral("Debug"), QStringLiteral("Tor"), QStringLiteral("X"),
                   QStringLiteral("Keyserver")}
            << QStringList {QStringLiteral("Keyserver"), QStringLiteral("Tor"), QStringLiteral("Debug"),
                   QStringLiteral("X"), QStringLiteral("X")}
            << 0;
        QTest::newRow("pinentry: sorted, with a debug line")
            << QStringLiteral("pinentry") << QStringList {QStringLiteral("b"), QStringLiteral("a")}
            << QStringList {QStringLiteral("a"), QStringLiteral("b")} << 1;
    }

    void sortGroupList()
    {
        QFETCH(QString, component);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, sorted);
        QFETCH(int, debugLines);
        // The capture starts before the call so that the debug line is caught; counting by prefix
        // plus component name ties each line to this component.
        Vemo::Test::LogCapture capture({uiCategory});
        QCOMPARE(CryptoConfigModule::sortGroupList(component, groups), sorted);
        QCOMPARE(
            capture.count(QStringLiteral("Configuration groups order is not defined for ") + component), debugLines);
    }

    // Tabs in the fixed order, titled with the component's description; components without
    // groups get none; headers only with several groups, and only for groups with rows; levels
    // above 3 and excluded options get no row; a page whose groups have no row stays a tab.
    void pages()
    {
        FakeCryptoConfig config;
        // Each entry is a single string named after itself, so its description, and thus its row
        // caption, is the name with the first letter capitalized, as the expected rows show
        // ("quiet" becomes "Quiet").
        auto add = [&config](const char *c, const char *g, const char *n, Entry::Level level = Entry::Level_Basic) {
            FakeCryptoConfigEntry *e = config.addEntry(
                QLatin1String(c), QLatin1String(g), QLatin1String(n), Entry::ArgType_String, false, QString());
            e->setLevel(level);
            e->setDescription(QLatin1String(n));
        };
        add("scdaemon", "Monitor", "s-verbose");
        add("gpg", "Monitor", "quiet");
        // The invisible level still gets a row ("Invisible-one" is expected), while the internal
        // level gets none, so the cutoff lies between the two.
        add("gpg", "Monitor", "invisible-one", Entry::Level_Invisible);
        add("gpg", "Monitor", "internal-one", Entry::Level_Internal);
        add("gpg", "Keyserver", "keyserver");
        // Exclusion matches the whole option name: "Keyserver-Options" keeps its row while
        // "keyserver" and "KEYSERVER" lose theirs.
        add("gpg", "Keyserver", "Keyserver-Options");
        // The only entry of this group is skipped, so the group gets neither rows nor a header.
        add("gpg", "Empty", "too-deep", Entry::Level_Internal);
        add("gpg", "Configuration", "KEYSERVER"); // excluded whatever the case
        add("gpg", "Debug", "debug-all");
        add("dirmngr", "LDAP", "ldaptimeout");
        // zeta's only entry is skipped, yet zeta still gets a tab, which has no rows.
        add("zeta", "Z", "z1", Entry::Level_Internal);
        config.setComponentDescription(QStringLiteral("gpg"), QStringLiteral("OpenPGP"));
        // gpgsm is described but has no groups, so it gets no tab, which keeps zeta at index 3.
        config.setComponentDescription(QStringLiteral("gpgsm"), QStringLiteral("S/MIME")); // no groups
        // The group description replaces the group name in the header, and "<b>" is kept as
        // literal text, as "[Diagnostic <b>]" shows.
        config.setGroupDescription(QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("Diagnostic <b>"));
        config.setGroupIconName(QStringLiteral("gpg"), QStringLiteral("Debug"), QStringLiteral("debug.icon"));

        Vemo::Test::LogCapture capture({uiCategory});
        CryptoConfigModule module(&config);
        QVERIFY(!module.hasError());
        QVERIFY(module.documentMode());
        // gpg, dirmngr and scdaemon follow the fixed order, and the unknown zeta comes after them.
        QCOMPARE(pageNames(module),
            (QStringList {
                QStringLiteral("gpg"), QStringLiteral("dirmngr"), QStringLiteral("scdaemon"), QStringLiteral("zeta")}));
        QCOMPARE(module.tabText(0), QStringLiteral("OpenPGP"));

        // On the gpg page, the groups with rows are Keyserver, Monitor and Debug, so they get
        // headers; Configuration and Empty lose all their rows and are left out.
        QCOMPARE(rows(page(module, 0)),
            (QStringList {QStringLiteral("[Keyserver]"), QStringLiteral("Keyserver-Options"),
                QStringLiteral("[Diagnostic <b>]"), QStringLiteral("Quiet"), QStringLiteral("Invisible-one"),
                QStringLiteral("[Debug]"), QStringLiteral("Debug-all")}));
        // dirmngr has a single group, so its page has no header.
        QCOMPARE(rows(page(module, 1)), QStringList {QStringLiteral("Ldaptimeout")});
        QCOMPARE(rows(page(module, 3)), QStringList());
        QVERIFY(capture.contains(
            QStringLiteral("entry \"gpg/Monitor/internal-one\" too advanced or excluded explicitly, skipping")));
        QVERIFY(capture.contains(QStringLiteral("entry \"gpg/Configuration/KEYSERVER\" too advanced")));

        // The group icon sits in column 0 beside the group's rows.
        auto grid = qobject_cast<QGridLayout *>(page(module, 0)->layout());
        int row = -1;
        int column = -1;
        int rowSpan = 0;
        int columnSpan = 0;
        QLabel *icon = nullptr;
        // Header labels sit inside nested layouts, whose widget() is null, so the first direct
        // widget in column 0 is the icon of Debug, the only group given one; the break keeps that
        // item's row and span.
        for (int i = 0; i < grid->count(); ++i) {
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            if (column == 0 && grid->itemAt(i)->widget()) {
                icon = qobject_cast<QLabel *>(grid->itemAt(i)->widget());
                break;
            }
        }
        QVERIFY(icon);
        QCOMPARE(rowSpan, 1);
        // The row just above the icon holds a layout, i.e. a header; since Debug comes last, that
        // header is Debug's.
        QCOMPARE(grid->itemAtPosition(row - 1, 0)->layout() != nullptr, true); // below the Debug header
    }

    // gpgsm's keyserver gets a row only where the engine still reads it from gpgsm.
    void gpgsmKeyserverByVersion_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<bool>("shown");
        // The row is shown up to 2.2.33, hidden from 2.2.34 in the 2.2 series, shown again from
        // 2.3.0 to 2.3.4, and hidden from 2.3.5 on and in 2.4.
        QTest::newRow("2.2.33") << 2 << 33 << true;
        QTest::newRow("2.2.34") << 2 << 34 << false;
        QTest::newRow("2.2.40") << 2 << 40 << false;
        QTest::newRow("2.3.0") << 3 << 0 << true;
        QTest::newRow("2.3.4") << 3 << 4 << true;
        QTest::newRow("2.3.5") << 3 << 5 << false;
        QTest::newRow("2.4.0") << 4 << 0 << false;
    }

    void gpgsmKeyserverByVersion()
    {
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(bool, shown);
        // Created before the module so that this engine version applies when the rows are chosen.
        const Vemo::Testing::FakeEngineVersion version(GpgME::GpgConfEngine, 2, minor, patch);
        FakeCryptoConfig config;
        config
            .addEntry(QStringLiteral("gpgsm"), QStringLiteral("Configuration"), QStringLiteral("keyserver"),
                Entry::ArgType_String, false, QString())
            ->setDescription(QStringLiteral("LDAP"));
        // gpg's keyserver is excluded whatever the version; gpg is sorted before gpgsm, so page 0
        // is gpg and page 1 is gpgsm.
        config.addEntry(QStringLiteral("gpg"), QStringLiteral("Keyserver"), QStringLiteral("keyserver"),
            Entry::ArgType_String, false, QString());
        CryptoConfigModule module(&config);
        QCOMPARE(rows(page(module, 1)), shown ? QStringList {QStringLiteral("LDAP")} : QStringList());
        QCOMPARE(rows(page(module, 0)), QStringList());
    }

    void fallbackText_data()
    {
        // false means the configuration has no component at all; true means a component that is
        // described but has no groups.
        QTest::addColumn<bool>("withComponent");
        QTest::addColumn<QString>("command");
        QTest::newRow("no component") << false << QStringLiteral("\"gpgconf --list-components\"");
        QTest::newRow("components without groups") << true << QStringLiteral("\"gpgconf --list-options gpg\"");
    }

    void fallbackText()
    {
        QFETCH(bool, withComponent);
        QFETCH(QString, command);
        FakeCryptoConfig config;
        if (withComponent) {
            config.setComponentDescription(QStringLiteral("gpg"), QStringLiteral("OpenPGP"));
        }
        CryptoConfigModule module(&config);
        // With nothing to show, the module reports an error, has no tabs and explains the problem
        // in a label, which findChild takes as its first QLabel.
        QVERIFY(module.hasError());
        QCOMPARE(module.count(), 0);
        auto label = module.findChild<QLabel *>();
        QVERIFY(label);
        // The suggested command is --list-components when there are no components, and
        // --list-options followed by the component otherwise.
        QVERIFY2(label->text().endsWith(
                     QStringLiteral("Try running %1 on the command line for more information.").arg(command)),
            qPrintable(label->text()));
        // Saving a module in this state succeeds and never syncs.
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(config.syncCount(), 0);
    }

    // Only edited entries are written, with one sync(true) for all pages; without an edit there
    // is no sync.
    void saveWritesTheEditedEntries()
    {
        Fixture f;
        CryptoConfigModule module(&f.config);
        // A fresh module has no marked editors, so its save succeeds without any sync.
        QCOMPARE(changedEditors(module), 0);
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.config.syncCount(), 0);

        QSignalSpy changed(&module, &CryptoConfigModule::changed);
        typeInto(inputLabelled(&module, QStringLiteral("Dcomment")), QStringLiteral("bye"));
        // 3000000000 only survives if the editor and save keep the value unsigned the whole way.
        typeInto(inputLabelled(&module, QStringLiteral("Dldaptimeout")), QStringLiteral("3000000000"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changedEditors(module), 2);

        QCOMPARE(module.save(), GpgME::Error());
        // One sync covers edits on two components.
        QCOMPARE(f.config.syncCount(), 1);
        QVERIFY(f.config.lastSyncRuntime());
        QCOMPARE(f.comment->stringValue(), QStringLiteral("bye"));
        QCOMPARE(f.timeout->uintValue(), 3000000000u);
        // The entry that was not edited keeps its value.
        QCOMPARE(f.completes->intValue(), 3);
        QCOMPARE(changedEditors(module), 0);
        // Once the editors are cleared, a second save has nothing to write and does not sync.
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.config.syncCount(), 1);
    }

    // A failing sync is reported (result and warning); the editors stay marked, so the next
    // save() writes them again.
    void failingSync()
    {
        Fixture f;
        CryptoConfigModule module(&f.config);
        typeInto(inputLabelled(&module, QStringLiteral("Dcomment")), QStringLiteral("bye"));
        // Set after the edit and before the save, so only the first sync fails; the second save
        // below succeeds.
        f.config.setNextSyncError(GpgME::Error::fromCode(GPG_ERR_INV_VALUE));

        Vemo::Test::LogCapture capture({uiCategory});
        const GpgME::Error err = module.save();
        QCOMPARE(err.code(), GPG_ERR_INV_VALUE);
        const QStringList warnings = capture.messages(uiCategory);
        // Exactly one warning, carrying the save prefix, the error in its debug form and its text.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("CryptoConfigModule::save:"))
                && warnings.first().contains(QStringLiteral("GpgME::Error("))
                && warnings.first().contains(QString::fromUtf8(err.asString())),
            qPrintable(warnings.first()));
        QCOMPARE(changedEditors(module), 1);
        QCOMPARE(f.dirtyCount(), 1);
        QVERIFY(f.comment->isDirty());

        // The retry writes the editor that stayed marked; the sync count shows two attempts in
        // total.
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.config.syncCount(), 2);
        QCOMPARE(changedEditors(module), 0);
        QCOMPARE(f.comment->stringValue(), QStringLiteral("bye"));
    }

    // defaults() resets the entries and keeps the editors marked, so save() writes the reset:
    // an option without a default stays unset instead of being written as the value shown.
    // An edit after defaults() is written as edited.
    void defaultsThenSave()
    {
        Fixture f;
        CryptoConfigModule module(&f.config);
        QSignalSpy changed(&module, &CryptoConfigModule::changed);
        // defaults() marks all four editors, including the flag whose shown value stays the same.
        module.defaults();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changedEditors(module), 4);
        // The unsigned entry is edited with a QDoubleSpinBox, which shows the default of 15 as
        // 15.0.
        QCOMPARE(qobject_cast<QDoubleSpinBox *>(inputLabelled(&module, QStringLiteral("Dldaptimeout")))->value(), 15.0);
        typeInto(inputLabelled(&module, QStringLiteral("Dcomment")), QStringLiteral("mine"));

        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.config.syncCount(), 1);
        // An invalid QVariant means the option stays unset; its editor showed 0.
        QVERIFY(!f.completes->value().isValid()); // not written as the 0 shown
        QCOMPARE(f.timeout->uintValue(), 15u);
        QCOMPARE(f.comment->stringValue(), QStringLiteral("mine"));
        QCOMPARE(changedEditors(module), 0);
    }

    // defaults() reports each editor whose shown value it changes, once, and no other: the
    // flag was off already, the others (the LDAP list among them) change.
    void defaultsReportEachChangedEditorOnce()
    {
        Fixture f;
        // An LDAP list with one server and an empty default; it gets the description "Dldapserver"
        // but is not counted by dirtyCount().
        FakeCryptoConfigEntry *ldap
            = f.add(QStringLiteral("dirmngr"), QStringLiteral("LDAP"), QStringLiteral("ldapserver"),
                Entry::ArgType_LDAPURL, true, QStringList {QStringLiteral("h1.example:389::::")}, QStringList());
        CryptoConfigModule module(&f.config);
        QSignalSpy moduleChanged(&module, &CryptoConfigModule::changed);
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (Vemo::CryptoConfigEntryGUI *editor : editors(module)) {
            // One spy for each editor, keyed by entryName; all five names differ, so no spy
            // replaces another.
            spies[editor->entryName()] = std::make_unique<QSignalSpy>(editor, &Vemo::CryptoConfigEntryGUI::changed);
        }
        module.defaults();
        std::map<QString, int> counts;
        for (const auto &[name, spy] : spies) {
            counts[name] = int(spy->size());
        }
        // The flag was false already, so it emits nothing, and each of the other editors emits
        // once.
        const std::map<QString, int> expected {{QStringLiteral("verbose"), 0}, {QStringLiteral("completes-needed"), 1},
            {QStringLiteral("comment"), 1}, {QStringLiteral("ldaptimeout"), 1}, {QStringLiteral("ldapserver"), 1}};
        QCOMPARE(counts, expected);
        // The module emits once for each editor that changed.
        QCOMPARE(moduleChanged.size(), 4);
        // Every writable editor stays marked, so that save() writes the resets.
        QCOMPARE(changedEditors(module), 5);
        QCOMPARE(module.save(), GpgME::Error());
        // The list is written as its empty default.
        QCOMPARE(ldap->stringValueList(), QStringList());

        // Nothing changes when the defaults are shown already.
        moduleChanged.clear();
        // Every editor already shows its default, so this second call emits nothing.
        module.defaults();
        QCOMPARE(moduleChanged.size(), 0);
    }

    // reset() shows the configuration's values again and clears the marks without touching the
    // configuration.
    void resetReloads()
    {
        Fixture f;
        CryptoConfigModule module(&f.config);
        QWidget *comment = inputLabelled(&module, QStringLiteral("Dcomment"));
        typeInto(comment, QStringLiteral("bye"));
        // Reloads from the configuration, which still holds "hello" because typing does not touch
        // it.
        module.reset();
        QCOMPARE(qobject_cast<QLineEdit *>(comment)->text(), QStringLiteral("hello"));
        QCOMPARE(changedEditors(module), 0);
        // Nothing reached the configuration before the reset, so no entry is dirty.
        QCOMPARE(f.dirtyCount(), 0);
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.config.syncCount(), 0);
    }

    // cancel() also drops the edits the editors hold: the cancelled text is shown no more and a
    // later save() writes nothing.
    void cancelDropsTheEditorsEdits()
    {
        Fixture f;
        CryptoConfigModule module(&f.config);
        auto comment = qobject_cast<QLineEdit *>(inputLabelled(&module, QStringLiteral("Dcomment")));
        typeInto(comment, QStringLiteral("bye"));
        QCOMPARE(changedEditors(module), 1);
        // Restores the editors' shown values and clears their marks, as well as dropping what the
        // configuration holds unsaved.
        module.cancel();
        QCOMPARE(comment->text(), QStringLiteral("hello"));
        QCOMPARE(changedEditors(module), 0);
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.config.syncCount(), 0);
        QCOMPARE(f.comment->stringValue(), QStringLiteral("hello"));
    }

    // cancel() drops what the configuration holds unsaved; the module stays usable.
    void cancelKeepsTheModuleUsable()
    {
        Fixture f;
        CryptoConfigModule module(&f.config);
        // Changed on the entry itself, bypassing the editors, so only the configuration holds the
        // unsaved value.
        f.comment->setStringValue(QStringLiteral("unsaved"));
        // The unsynced value is dropped without a sync, and the entry shows "hello" again.
        module.cancel();
        QCOMPARE(f.comment->stringValue(), QStringLiteral("hello"));
        QCOMPARE(f.config.syncCount(), 0);

        // After the cancel the editors still work, and an edit is saved as usual.
        typeInto(inputLabelled(&module, QStringLiteral("Dcompletes-needed")), QStringLiteral("2"));
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(f.completes->intValue(), 2);
        // The cancelled value does not come back with the later save.
        QCOMPARE(f.comment->stringValue(), QStringLiteral("hello"));
    }
};

// Runs each private slot as a test case, feeding every _data slot's rows to the slot of the same
// name.
QTEST_MAIN(CryptoConfigModuleTest)
#include "tst_cryptoconfigmodule.moc"
