// The configuration entry editors over the in-memory configuration: one table over argument
// type and list flag (load, user edit, changed flag, save), the factory's choice by path, the
// labels, and read-only entries. Edits are made as a user makes them, with keys on the widgets.

#include <Vemo/config/cryptoconfigentrygui.h>
#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/config/readerportselection.h>
#include <Vemo/engine/scdaemon_p.h>
#include <Vemo/widgets/filenamerequester.h>

#include "support/configinput.h"
#include "support/fakecryptoconfig.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

using QGpgME::Testing::FakeCryptoConfig;
using QGpgME::Testing::FakeCryptoConfigEntry;
using Vemo::CryptoConfigEntryGUI;
using Entry = QGpgME::CryptoConfigEntry;

Q_DECLARE_METATYPE(QGpgME::CryptoConfigEntry::ArgType)
Q_DECLARE_METATYPE(QDialogButtonBox::StandardButton)

namespace {

// The logging category whose messages noEditor captures; the warnings and debug lines about types
// without an editor are looked for only under this name.
const QString uiCategory = QStringLiteral("org.travo.nimbe.vemo_ui");

// What an entry holds, in one text: flags as true/false, counted flags as the count, everything
// else as its string form.
QString stored(const Entry *entry)
{
    // Flags have no argument: a plain flag reads as "true" or "false", while a list flag is a
    // count, so a flag set twice reads as "2".
    if (entry->argType() == Entry::ArgType_None) {
        return entry->isList() ? QString::number(entry->numberOfTimesSet())
                               : QString::fromLatin1(entry->boolValue() ? "true" : "false");
    }
    // Every other type is compared through its string form, so an int list saved from the typed
    // "4,5" is checked as the text "4,5".
    return entry->stringValue();
}

// A page to put editors on, and a module for them to report to.
struct Host
{
    // Entries are added to config, while the module is built over emptyConfig. The editors reach
    // the module only through the first argument of createEntryGUI.
    FakeCryptoConfig emptyConfig;
    FakeCryptoConfig config;
    // Members are destroyed in reverse order. The page and its widgets go first, then the module
    // that parents the editors, and both configurations outlive that module.
    std::unique_ptr<Vemo::CryptoConfigModule> module = std::make_unique<Vemo::CryptoConfigModule>(&emptyConfig);
    QWidget page;
    // Owned by page through its parent. createEntryGUI appends each editor's row here, so the last
    // row always belongs to the editor made last.
    QGridLayout *layout = new QGridLayout(&page);

    // The editor as the configuration pages build it: made, loaded, marked unchanged.
    CryptoConfigEntryGUI *editorFor(Entry *entry)
    {
        // Returns null for types that have no editor, which noEditor relies on. In that case
        // nothing is loaded and no row is added.
        CryptoConfigEntryGUI *gui = Vemo::createEntryGUI(module.get(), entry, entry->name(), layout, &page);
        if (gui) {
            gui->loadValue();
            // Clears whatever mark loading left, as the configuration pages do, so every test
            // starts from an editor that reports no change.
            gui->setChanged(false);
        }
        return gui;
    }

    // The input widget of the last row (a check box spans columns 1 and 2).
    QWidget *input() const
    {
        // The row of the editor made last. The result may be null, and callers then look in column
        // 1, where a check box sits.
        const int row = layout->rowCount() - 1;
        QLayoutItem *item = layout->itemAtPosition(row, 2);
        return item ? item->widget() : nullptr;
    }
    QLabel *label() const
    {
        const int row = layout->rowCount() - 1;
        QLayoutItem *item = layout->itemAtPosition(row, 1);
        return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    }
};

// Turns an input into the text the data tables compare. A check box becomes "checked" or
// "unchecked", and composite widgets are read through their first inner combo box or line edit.
// Any other widget yields a placeholder, so a wrong widget fails the comparison with readable text
// rather than crashing.
QString shown(QWidget *input)
{
    if (auto spin = qobject_cast<QDoubleSpinBox *>(input)) {
        return spin->text();
    }
    if (auto lineEdit = qobject_cast<QLineEdit *>(input)) {
        return lineEdit->text();
    }
    if (auto check = qobject_cast<QCheckBox *>(input)) {
        return QString::fromLatin1(check->isChecked() ? "checked" : "unchecked");
    }
    if (auto combo = qobject_cast<QComboBox *>(input)) {
        return combo->currentText();
    }
    if (auto reader = qobject_cast<Vemo::ReaderPortSelection *>(input)) {
        return reader->findChild<QComboBox *>()->currentText();
    }
    if (auto requester = qobject_cast<Vemo::FileNameRequester *>(input)) {
        return requester->findChild<QLineEdit *>()->text();
    }
    return QStringLiteral("<unknown widget>");
}

using Vemo::Test::typeInto;

// The edit a user makes in each kind of widget: type the text, toggle the box, move one row
// down, or type into the reader selection's custom item.
void edit(QWidget *input, const QString &text)
{
    // Space toggles the box, and the text is ignored.
    if (auto check = qobject_cast<QCheckBox *>(input)) {
        QTest::keyClick(check, Qt::Key_Space);
    } else if (auto combo = qobject_cast<QComboBox *>(input)) {
        // For a combo box the text is a signed number of rows. "2" presses Down twice and "-1"
        // presses Up once, so from "4 - All" an input of "-1" lands on "3 - More Verbose".
        const int rows = text.toInt();
        for (int i = 0; i < std::abs(rows); ++i) {
            QTest::keyClick(combo, rows < 0 ? Qt::Key_Up : Qt::Key_Down);
        }
    } else if (auto reader = qobject_cast<Vemo::ReaderPortSelection *>(input)) {
        auto readerCombo = reader->findChild<QComboBox *>();
        // End moves to the last item before typing, so the typed text goes into that item.
        QTest::keyClick(readerCombo, Qt::Key_End);
        typeInto(readerCombo, text);
    } else {
        typeInto(input, text);
    }
}

// Builds count server strings numbered from 1, h1.example, h2.example and so on. A count of 0
// gives an empty list, which the summary shows as "None configured".
QStringList servers(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i) {
        out.append(QStringLiteral("h%1.example:389::::").arg(i));
    }
    return out;
}

// The LDAP editor's row: summary and button share column 2.
struct LdapRow
{
    QLabel *summary = nullptr;
    QPushButton *button = nullptr;
};

// Precondition: the last row must be an LDAP editor's. Column 2 then holds a nested layout with
// the summary at index 0 and the button at index 1; any other row makes the casts or lookups come
// back null.
LdapRow ldapRow(const QGridLayout *layout)
{
    QLayout *box = layout->itemAtPosition(layout->rowCount() - 1, 2)->layout();
    return {qobject_cast<QLabel *>(box->itemAt(0)->widget()), qobject_cast<QPushButton *>(box->itemAt(1)->widget())};
}

// What the LDAP dialog showed when it was answered.
struct DialogSeen
{
    // Filled inside the timer callback while the dialog is open, and compared only after the click
    // that opened it has returned.
    QString title;
    QList<QDialogButtonBox::StandardButton> buttons;
    QStringList hosts;
};

} // namespace

// QTEST_MAIN runs each private slot as a test. A slot whose name ends in _data supplies the rows
// for the slot of the same name without that suffix.
class CryptoConfigEntryGUITest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One reader is staged before any test, so the reader-port editor loads "Reader A" and shows
    // it in the table's scdaemon row. It is cleared once all tests are done.
    void initTestCase() { Vemo::Testing::stageReaders({"Reader A"}); }
    void cleanupTestCase() { Vemo::Testing::clearStagedReaders(); }

    // Columns: value is what the entry holds before loading, and input is what edit() applies.
    // shownBefore and shownAfter are compared with shown() around that edit, and storedAfter is
    // compared with stored() after saving.
    void editors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Entry::ArgType>("type");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("widgetClass");
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QString>("storedAfter");

        // Three parts: component gpg, group Monitor, name x. editors() splits the path back into
        // these parts to make the entry.
        const QString p = QStringLiteral("gpg/Monitor/x");
        QTest::newRow("flag: check box") << p << Entry::ArgType_None << false << QVariant(false)
                                         << QStringLiteral("QCheckBox") << QStringLiteral("unchecked") << QString()
                                         << QStringLiteral("checked") << QStringLiteral("true");
        // A counted flag that holds 2 shows "2". Typing 5 replaces that, and the save stores the
        // count 5.
        QTest::newRow("counted flag: spin box from 0")
            << p << Entry::ArgType_None << true << QVariant(2u) << QStringLiteral("QDoubleSpinBox")
            << QStringLiteral("2") << QStringLiteral("5") << QStringLiteral("5") << QStringLiteral("5");
        QTest::newRow("string: line edit")
            << p << Entry::ArgType_String << false << QVariant(QStringLiteral("hkp://a.example"))
            << QStringLiteral("TvLineEdit") << QStringLiteral("hkp://a.example") << QStringLiteral("b c")
            << QStringLiteral("b c") << QStringLiteral("b c");
        // The lowest signed 32-bit value must survive both typing and saving.
        QTest::newRow("int: signed spin box")
            << p << Entry::ArgType_Int << false << QVariant(-5) << QStringLiteral("QDoubleSpinBox")
            << QStringLiteral("-5") << QStringLiteral("-2147483648") << QStringLiteral("-2147483648")
            << QStringLiteral("-2147483648");
        // 3000000000 is above the signed 32-bit maximum of 2147483647. It must still load
        // unchanged, and the unsigned maximum must save as typed.
        QTest::newRow("uint above the signed range keeps its value")
            << p << Entry::ArgType_UInt << false << QVariant(3000000000u) << QStringLiteral("QDoubleSpinBox")
            << QStringLiteral("3000000000") << QStringLiteral("4294967295") << QStringLiteral("4294967295")
            << QStringLiteral("4294967295");
        QTest::newRow("int list: line edit, text form 1,2,3")
            << p << Entry::ArgType_Int << true << QVariant(QVariantList {1, -2, 3}) << QStringLiteral("TvLineEdit")
            << QStringLiteral("1,-2,3") << QStringLiteral("4,5") << QStringLiteral("4,5") << QStringLiteral("4,5");
        QTest::newRow("uint list: line edit")
            << p << Entry::ArgType_UInt << true << QVariant(QVariantList {4000000000u}) << QStringLiteral("TvLineEdit")
            << QStringLiteral("4000000000") << QStringLiteral("7,8,9") << QStringLiteral("7,8,9")
            << QStringLiteral("7,8,9");
        QTest::newRow("path: file name requester")
            << p << Entry::ArgType_Path << false << QVariant(QStringLiteral("/var/log/gpg.log"))
            << QStringLiteral("Vemo::FileNameRequester") << QStringLiteral("/var/log/gpg.log")
            << QStringLiteral("/tmp/new file.log") << QStringLiteral("/tmp/new file.log")
            << QStringLiteral("/tmp/new file.log");
        QTest::newRow("directory: file name requester")
            << p << Entry::ArgType_DirPath << false << QVariant(QStringLiteral("/tmp"))
            << QStringLiteral("Vemo::FileNameRequester") << QStringLiteral("/tmp") << QStringLiteral("/var/lib")
            << QStringLiteral("/var/lib") << QStringLiteral("/var/lib");
        // The path picks the debug-level combo box regardless of type. The unknown value "guru"
        // shows row 0, and two Down presses reach "2 - Verbose". That row saves as the word
        // "advanced", not as its label.
        QTest::newRow("unknown debug level shows row 0, Verbose saves advanced")
            << QStringLiteral("gpg/Debug/debug-level") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("guru")) << QStringLiteral("QComboBox") << QStringLiteral("0 - None")
            << QStringLiteral("2") << QStringLiteral("2 - Verbose") << QStringLiteral("advanced");
        // Matching is case-sensitive, so "Basic" is unknown and shows row 0. One Down press then
        // saves the lower-case "basic".
        QTest::newRow("debug level Basic in capitals is unknown")
            << QStringLiteral("gpgsm/Debug/debug-level") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("Basic")) << QStringLiteral("QComboBox") << QStringLiteral("0 - None")
            << QStringLiteral("1") << QStringLiteral("1 - Basic") << QStringLiteral("basic");
        // The number 10 is shown as row 4, "4 - All". One Up press reaches row 3, which saves as
        // "expert".
        QTest::newRow("debug level 10 is All")
            << QStringLiteral("dirmngr/Debug/debug-level") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("10")) << QStringLiteral("QComboBox") << QStringLiteral("4 - All")
            << QStringLiteral("-1") << QStringLiteral("3 - More Verbose") << QStringLiteral("expert");
        // A string list has no editor of its own (see noEditor), yet the path still gives a combo
        // box. Here "expert" shows row 3, and one Down press saves "10" for All.
        QTest::newRow("debug-level path wins over a type without editor")
            << QStringLiteral("gpg-agent/Debug/debug-level") << Entry::ArgType_String << true
            << QVariant(QStringList {QStringLiteral("expert")}) << QStringLiteral("QComboBox")
            << QStringLiteral("3 - More Verbose") << QStringLiteral("1") << QStringLiteral("4 - All")
            << QStringLiteral("10");
        // Under scdaemon, reader-port gets the reader selection. Text typed into its last item is
        // stored as typed.
        QTest::newRow("scdaemon reader port in any group")
            << QStringLiteral("scdaemon/Configuration/reader-port") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("Reader A")) << QStringLiteral("Vemo::ReaderPortSelection")
            << QStringLiteral("Reader A") << QStringLiteral("32768") << QStringLiteral("32768")
            << QStringLiteral("32768");
        // The same name under another component falls back to the editor for its type.
        QTest::newRow("reader-port of another component: its type's editor")
            << QStringLiteral("dirmngr/Configuration/reader-port") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("1")) << QStringLiteral("TvLineEdit") << QStringLiteral("1")
            << QStringLiteral("2") << QStringLiteral("2") << QStringLiteral("2");
        // The path is matched with exact letter case, so this row falls back to the line edit for
        // strings.
        QTest::newRow("Debug-Level in other letter case: its type's editor")
            << QStringLiteral("gpg/Debug/Debug-Level") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("basic")) << QStringLiteral("TvLineEdit") << QStringLiteral("basic")
            << QStringLiteral("guru") << QStringLiteral("guru") << QStringLiteral("guru");
        // The group here is "Debug/More", making the path four parts deep. Only a three-part path
        // selects the combo box.
        QTest::newRow("debug-level four parts deep: its type's editor")
            << QStringLiteral("gpg/Debug/More/debug-level") << Entry::ArgType_String << false
            << QVariant(QStringLiteral("basic")) << QStringLiteral("TvLineEdit") << QStringLiteral("basic")
            << QStringLiteral("expert") << QStringLiteral("expert") << QStringLiteral("expert");
    }

    // A count of repetitions goes up to the bound the configuration takes, so that no count the
    // spin box offers makes the save write lines for minutes; stepping past it stays at it.
    void countedFlagIsBounded()
    {
        Host host;
        // The entry starts one below the bound, so the first Up press reaches the bound and the
        // next two must stay there.
        FakeCryptoConfigEntry *entry = host.config.addEntry(QStringLiteral("gpg"), QStringLiteral("Monitor"),
            QStringLiteral("verbose"), Entry::ArgType_None, true, QVariant(Entry::maxNumberOfTimesSet - 1));
        CryptoConfigEntryGUI *gui = host.editorFor(entry);
        QVERIFY(gui);
        auto spin = qobject_cast<QDoubleSpinBox *>(host.input());
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), 0.0);
        // The spin box's range is exactly 0 to the bound the configuration type declares.
        QCOMPARE(spin->maximum(), double(Entry::maxNumberOfTimesSet));
        spin->setFocus();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(spin, Qt::Key_Up);
        }
        // Bound minus one, plus three presses, ends at the bound and not at bound plus two.
        QCOMPARE(spin->text(), QString::number(Entry::maxNumberOfTimesSet));
        gui->saveValue();
        QCOMPARE(entry->numberOfTimesSet(), Entry::maxNumberOfTimesSet);
    }

    // A count above the bound that a hand-written file holds shows as stored, not as the bound.
    void countedFlagAboveTheBoundShownAsStored()
    {
        Host host;
        // The value is twice the bound, as a file written by hand could hold.
        FakeCryptoConfigEntry *entry = host.config.addEntry(QStringLiteral("gpg"), QStringLiteral("Monitor"),
            QStringLiteral("verbose"), Entry::ArgType_None, true, QVariant(2 * Entry::maxNumberOfTimesSet));
        CryptoConfigEntryGUI *gui = host.editorFor(entry);
        QVERIFY(gui);
        auto spin = qobject_cast<QDoubleSpinBox *>(host.input());
        QVERIFY(spin);
        // The stored count is shown even though it lies outside the spin box's range for editing,
        // and loading it does not mark the editor.
        QCOMPARE(spin->text(), QString::number(2 * Entry::maxNumberOfTimesSet));
        QVERIFY(!gui->isChanged());
        // Moving off the stored count offers only counts up to the bound.
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Down);
        // From 2 × bound, Down lands on the bound itself rather than 2 × bound − 1. Up then cannot
        // go past it.
        QCOMPARE(spin->text(), QString::number(Entry::maxNumberOfTimesSet));
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->text(), QString::number(Entry::maxNumberOfTimesSet));
        QVERIFY(gui->isChanged());
        gui->saveValue();
        QCOMPARE(entry->numberOfTimesSet(), Entry::maxNumberOfTimesSet);
    }

    // Loading shows the value without marking the editor; a user edit marks it and raises the
    // module's changed(); saving writes the shown value into the entry.
    void editors()
    {
        QFETCH(QString, path);
        QFETCH(Entry::ArgType, type);
        QFETCH(bool, isList);
        QFETCH(QVariant, value);
        QFETCH(QString, widgetClass);
        QFETCH(QString, shownBefore);
        QFETCH(QString, input);
        QFETCH(QString, shownAfter);
        QFETCH(QString, storedAfter);

        Host host;
        // section(u'/', 1, -2) takes every middle part. "gpg/Debug/More/debug-level" therefore
        // gives the group "Debug/More" and the name "debug-level".
        const QString component = path.section(u'/', 0, 0);
        const QString group = path.section(u'/', 1, -2);
        FakeCryptoConfigEntry *entry
            = host.config.addEntry(component, group, path.section(u'/', -1), type, isList, value);
        // Checks that the fake rebuilds the same path from these parts, since the factory chooses
        // its editor by that path.
        QCOMPARE(entry->path(), path);
        CryptoConfigEntryGUI *gui = host.editorFor(entry);
        QVERIFY(gui);
        QCOMPARE(gui->parent(), host.module.get());
        QWidget *widget = host.input();
        // input() looks only at column 2, so the check box is fetched from column 1.
        if (!widget) { // the check box spans columns 1 and 2
            widget = host.layout->itemAtPosition(host.layout->rowCount() - 1, 1)->widget();
        }
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), widgetClass);
        // The widget is parented to the host's page, while the editor object itself is parented to
        // the module.
        QCOMPARE(widget->parentWidget(), &host.page);
        QCOMPARE(shown(widget), shownBefore);
        QVERIFY(!gui->isChanged());
        QVERIFY(!entry->isDirty());

        // The spy is made after loading, so only the user edit can account for a changed() signal.
        QSignalSpy moduleChanged(host.module.get(), &Vemo::CryptoConfigModule::changed);
        edit(widget, input);
        QCOMPARE(shown(widget), shownAfter);
        QVERIFY(gui->isChanged());
        QVERIFY(!moduleChanged.isEmpty());
        // Editing only marks the editor. The entry becomes dirty only once saveValue writes to it.
        QVERIFY(!entry->isDirty()); // nothing is written before saving

        gui->saveValue();
        QCOMPARE(stored(entry), storedAfter);
        QVERIFY(entry->isDirty());
    }

    // An engine's description shows as written, "&" included: it is no shortcut of the library's.
    // Compared by picture with a label and a check box that show the same text literally.
    void descriptionShowsAmpersand_data()
    {
        // Carried as an int and cast back to ArgType in the test.
        QTest::addColumn<int>("type");
        QTest::newRow("string") << int(Entry::ArgType_String);
        QTest::newRow("check box") << int(Entry::ArgType_None);
    }
    void descriptionShowsAmpersand()
    {
        QFETCH(int, type);
        Host host;
        // A lone "&" before a letter, which a button or a label with a buddy would otherwise take
        // as a shortcut.
        const QString description = QStringLiteral("Use R&D servers");
        FakeCryptoConfigEntry *entry
            = host.config.addEntry(QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("rnd"),
                Entry::ArgType(type), false, type == int(Entry::ArgType_None) ? QVariant(false) : QVariant(QString()));
        entry->setDescription(description);
        QVERIFY(host.editorFor(entry));
        host.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.page, Vemo::Test::scaledMs(5000)));
        // A flag's description is the check box's own text; any other type puts it on the label of
        // its row.
        QWidget *shown = type == int(Entry::ArgType_None) ? host.input() : static_cast<QWidget *>(host.label());
        QVERIFY(shown);
        QWidget reference;
        // Gives the reference label a buddy, so it draws "&&" the same way the editor's label
        // does.
        auto buddy = new QLineEdit(&reference);
        QWidget *literal = nullptr;
        // Every "&" is doubled, so the reference draws the description literally. Equal pictures
        // then mean the editor drew it literally too.
        QString doubled = description;
        doubled.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (auto check = qobject_cast<QCheckBox *>(shown)) {
            literal = new QCheckBox(doubled, &reference);
            QCOMPARE(check->text(), doubled);
        } else {
            auto label = new QLabel(doubled, &reference);
            label->setTextFormat(Qt::PlainText);
            label->setBuddy(buddy);
            literal = label;
        }
        // The same font and size, so only the drawn text can make the pictures differ.
        literal->setFont(shown->font());
        literal->resize(shown->size());
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference, Vemo::Test::scaledMs(5000)));
        // Both pictures are converted to one format, so the comparison is of pixels only and does
        // not depend on how each grab stores them.
        QCOMPARE(shown->grab().toImage().convertToFormat(QImage::Format_RGB32),
            literal->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    void noEditor_data()
    {
        QTest::addColumn<Entry::ArgType>("type");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QString>("warning");
        // The warning names the type by its number, as the message text shows.
        QTest::newRow("string list") << Entry::ArgType_String << true
                                     << QStringLiteral("No widget implemented for list of type 1");
        QTest::newRow("path list") << Entry::ArgType_Path << true
                                   << QStringLiteral("No widget implemented for list of type 4");
        QTest::newRow("URL list") << Entry::ArgType_URL << true
                                  << QStringLiteral("No widget implemented for list of type 5");
        QTest::newRow("directory list") << Entry::ArgType_DirPath << true
                                        << QStringLiteral("No widget implemented for list of type 7");
        QTest::newRow("URL") << Entry::ArgType_URL << false << QStringLiteral("No widget implemented for type 5");
        QTest::newRow("single LDAP URL") << Entry::ArgType_LDAPURL << false
                                         << QStringLiteral("No widget implemented for type 6");
        // A value that is not among the named types must also be refused, with its number in the
        // message.
        QTest::newRow("type unknown here")
            << static_cast<Entry::ArgType>(9) << false << QStringLiteral("No widget implemented for type 9");
    }

    // Types without an editor get no row and one warning each, the first time they are met in
    // the process; pages built again later (each time the settings open) report them at debug
    // level only.
    void noEditor()
    {
        QFETCH(Entry::ArgType, type);
        QFETCH(bool, isList);
        QFETCH(QString, warning);
        // Three pages are built in turn for each row. Only the first time a type is met in the
        // process is it reported as a warning; the two passes after it expect a debug message.
        for (const QtMsgType level : {QtWarningMsg, QtDebugMsg, QtDebugMsg}) {
            Host host;
            Entry *entry = host.config.addEntry(
                QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("x"), type, isList, QVariant());
            const int rows = host.layout->rowCount();
            // Captures only the UI category, so messages from other categories cannot disturb the
            // comparison.
            Vemo::Test::LogCapture capture({uiCategory});
            QVERIFY(!host.editorFor(entry));
            QCOMPARE(capture.messages(uiCategory), QStringList {warning});
            QCOMPARE(capture.records().first().type, level);
            // No row is added and no widget is left on the page, because the factory returns
            // before creating anything.
            QCOMPARE(host.layout->rowCount(), rows);
            QCOMPARE(host.page.findChildren<QWidget *>().size(), 0);
        }
    }

    // A file may be named that does not exist yet; a directory must exist.
    void pathDialogs()
    {
        Host host;
        host.editorFor(host.config.addEntry(QStringLiteral("gpg"), QStringLiteral("Monitor"),
            QStringLiteral("log-file"), Entry::ArgType_Path, false, QString()));
        auto file = qobject_cast<Vemo::FileNameRequester *>(host.input());
        QVERIFY(file);
        // A file entry filters for files, and existingOnly is false so that a name not yet on disk
        // is accepted.
        QCOMPARE(file->filter(), QDir::Files);
        QVERIFY(!file->existingOnly());
        host.editorFor(host.config.addEntry(QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("homedir"),
            Entry::ArgType_DirPath, false, QString()));
        auto dir = qobject_cast<Vemo::FileNameRequester *>(host.input());
        // The second editor must have added a new row, not reused the file requester.
        QVERIFY(dir && dir != file);
        // A directory entry filters for directories.
        QCOMPARE(dir->filter(), QDir::Dirs);
    }

    void ldapSummary_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary");
        // The summary counts the list's entries, in singular for one, and reads "None configured"
        // for an empty list.
        QTest::newRow("none") << 0 << QStringLiteral("None configured");
        QTest::newRow("one") << 1 << QStringLiteral("1 server configured");
        QTest::newRow("three") << 3 << QStringLiteral("3 servers configured");
    }

    void ldapSummary()
    {
        QFETCH(int, count);
        QFETCH(QString, summary);
        Host host;
        FakeCryptoConfigEntry *entry = host.config.addEntry(QStringLiteral("dirmngr"), QStringLiteral("LDAP"),
            QStringLiteral("ldapserver"), Entry::ArgType_LDAPURL, true, servers(count));
        entry->setDescription(QStringLiteral("LDAP servers"));
        QVERIFY(host.editorFor(entry));
        const LdapRow row = ldapRow(host.layout);
        QCOMPARE(row.summary->text(), summary);
        QCOMPARE(row.button->text(), QStringLiteral("Edit..."));
        // The label's buddy is the Edit button, so moving to the label moves focus to the button.
        QCOMPARE(host.label()->buddy(), row.button);
    }

    void ldapDialog_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
        QTest::addColumn<bool>("restoreDefaultsFirst");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QStringList>("storedAfterSave");
        QTest::addColumn<QString>("summaryAfter");
        // Both the entry and the expected list start from the same two servers.
        const QStringList two = servers(2);
        // Restore Defaults empties the list, and OK returns that empty list.
        QTest::newRow("Restore Defaults, then OK: an empty list")
            << false << QDialogButtonBox::Ok << true << true << QStringList() << QStringLiteral("None configured");
        // Accepting marks the editor even when nothing was changed, so the same two servers are
        // written back.
        QTest::newRow("OK without a change still marks")
            << false << QDialogButtonBox::Ok << false << true << two << QStringLiteral("2 servers configured");
        // Cancel discards even a Restore Defaults made in the dialog.
        QTest::newRow("Cancel changes nothing")
            << false << QDialogButtonBox::Cancel << true << false << two << QStringLiteral("2 servers configured");
        // A read-only dialog has one button. The entry keeps its servers and the editor stays
        // unmarked.
        QTest::newRow("read-only: shown, never marked")
            << true << QDialogButtonBox::Ok << false << false << two << QStringLiteral("2 servers configured");
    }

    // The dialog gets the servers in order and, for a writable entry, gives back what it holds
    // when accepted, marking the editor; a read-only list is only shown.
    void ldapDialog()
    {
        QFETCH(bool, readOnly);
        QFETCH(QDialogButtonBox::StandardButton, answer);
        QFETCH(bool, restoreDefaultsFirst);
        QFETCH(bool, marked);
        QFETCH(QStringList, storedAfterSave);
        QFETCH(QString, summaryAfter);

        Host host;
        FakeCryptoConfigEntry *entry = host.config.addEntry(QStringLiteral("dirmngr"), QStringLiteral("LDAP"),
            QStringLiteral("ldapserver"), Entry::ArgType_LDAPURL, true, servers(2));
        entry->setReadOnly(readOnly);
        CryptoConfigEntryGUI *gui = host.editorFor(entry);
        const LdapRow row = ldapRow(host.layout);
        // The button stays enabled when read-only, labelled Show, so the list can still be viewed.
        // Only the summary is disabled.
        QCOMPARE(row.button->text(), readOnly ? QStringLiteral("Show...") : QStringLiteral("Edit..."));
        QCOMPARE(row.summary->isEnabled(), !readOnly);
        QVERIFY(row.button->isEnabled());
        host.page.show();

        DialogSeen seen;
        // A zero timer fires inside the modal loop of the dialog that the click below opens, and
        // the click returns only after this callback has answered it. If no modal dialog is found,
        // seen stays empty and the checks below fail.
        QTimer::singleShot(0, [&] {
            auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            seen.title = dialog->windowTitle();
            auto box = dialog->findChild<QDialogButtonBox *>();
            // Records the buttons so the count can tell the read-only dialog from the editable
            // one.
            for (QAbstractButton *b : box->buttons()) {
                seen.buttons.append(box->standardButton(b));
            }
            auto widget = dialog->findChild<Vemo::DirectoryServicesWidget *>();
            for (const Vemo::KeyserverConfig &server : widget->keyservers()) {
                seen.hosts.append(server.host());
            }
            if (restoreDefaultsFirst) {
                QTest::mouseClick(box->button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
            }
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        // Made before the click, so a mark set on accepting the dialog is counted exactly once.
        QSignalSpy changed(gui, &CryptoConfigEntryGUI::changed);
        QTest::mouseClick(row.button, Qt::LeftButton);

        QCOMPARE(seen.title, QStringLiteral("Configure Directory Services"));
        QCOMPARE(seen.hosts, (QStringList {QStringLiteral("h1.example"), QStringLiteral("h2.example")}));
        // One button when read-only; otherwise three: Restore Defaults, OK and Cancel.
        QCOMPARE(seen.buttons.size(), readOnly ? 1 : 3);
        QCOMPARE(gui->isChanged(), marked);
        QCOMPARE(changed.size(), marked ? 1 : 0);
        QCOMPARE(row.summary->text(), summaryAfter);
        // Only a marked editor is saved. Otherwise the entry must still hold the two servers it
        // was made with.
        if (marked) {
            gui->saveValue();
        }
        QCOMPARE(entry->stringValueList(), storedAfterSave);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("label");
        // Without a description the label is the entry's name in double quotes.
        QTest::newRow("no description: quoted name")
            << QStringLiteral("verbose") << QString() << QStringLiteral("\"verbose\"");
        // Only the first letter is capitalised, and the markup stays as written.
        QTest::newRow("lower-case start is capitalised")
            << QStringLiteral("x") << QStringLiteral("use <b>this</b> server")
            << QStringLiteral("Use <b>this</b> server");
        QTest::newRow("capital start unchanged")
            << QStringLiteral("x") << QStringLiteral("Already") << QStringLiteral("Already");
    }

    // Engine descriptions are shown as plain text, markup included.
    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, label);
        Host host;
        FakeCryptoConfigEntry *entry = host.config.addEntry(
            QStringLiteral("gpg"), QStringLiteral("Monitor"), name, Entry::ArgType_String, false, QString());
        entry->setDescription(description);
        CryptoConfigEntryGUI *gui = host.editorFor(entry);
        QCOMPARE(gui->description(), label);
        QCOMPARE(host.label()->text(), label);
        // Plain text makes "<b>" show as characters rather than bold.
        QCOMPARE(host.label()->textFormat(), Qt::PlainText);
        // The label's buddy is the input of the same row.
        QCOMPARE(host.label()->buddy(), host.input());
    }

    void descriptionsShowAsWritten_data()
    {
        QTest::addColumn<Entry::ArgType>("type");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("flag: check box") << Entry::ArgType_None << false << QVariant(false);
        QTest::newRow("counted flag: spin box") << Entry::ArgType_None << true << QVariant(1u);
        QTest::newRow("string: line edit") << Entry::ArgType_String << false << QVariant(QStringLiteral("a"));
        QTest::newRow("uint: spin box") << Entry::ArgType_UInt << false << QVariant(1u);
        QTest::newRow("int list: line edit") << Entry::ArgType_Int << true << QVariant(QVariantList {1});
        QTest::newRow("path: file name requester") << Entry::ArgType_Path << false << QVariant(QStringLiteral("/a"));
        QTest::newRow("directory: file name requester")
            << Entry::ArgType_DirPath << false << QVariant(QStringLiteral("/tmp"));
        QTest::newRow("LDAP servers: button") << Entry::ArgType_LDAPURL << true << QVariant(servers(1));
    }

    // A description's "&" is no shortcut: the check box or the input's label shows it as written
    // (a lone "&" before a letter, "&&", one at the end) and Alt with a letter does nothing.
    void descriptionsShowAsWritten()
    {
        QFETCH(Entry::ArgType, type);
        QFETCH(bool, isList);
        QFETCH(QVariant, value);
        // A lone "&" before a letter, one between spaces, a doubled "&&" and a trailing "&". Each
        // must be drawn exactly as written.
        const QString description = QStringLiteral("Keys &certificates & trust && more &");
        Host host;
        FakeCryptoConfigEntry *entry = host.config.addEntry(
            QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("x"), type, isList, value);
        entry->setDescription(description);
        QVERIFY(host.editorFor(entry));
        // Only the flag rows put a check box on the page, so a null result selects the label path.
        QWidget *widget = host.page.findChild<QCheckBox *>();
        QString text;
        if (auto box = qobject_cast<QCheckBox *>(widget)) {
            text = box->text();
        } else {
            QVERIFY(host.label() && host.label()->buddy());
            text = host.label()->text();
        }
        // An empty mnemonic means no Alt+letter combination triggers the widget.
        QCOMPARE(QKeySequence::mnemonic(text), QKeySequence());
        // As a button or a label with a buddy draws it: "&&" is an "&", a lone "&" is not drawn.
        QString drawn;
        // This loop draws the text as Qt does: an "&" is dropped and the character after it is
        // kept. "&&" thus becomes "&", "&c" becomes "c", and a trailing "&" vanishes, so the text
        // must have every "&" doubled to match the description.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == u'&' && ++i == text.size()) {
                break;
            }
            drawn += text.at(i);
        }
        QCOMPARE(drawn, description);
        QWidget *described = widget ? widget : host.label();
        // Assistive tools get the description itself, without shortcut markers.
        QCOMPARE(QAccessible::queryAccessibleInterface(described)->text(QAccessible::Name), description);
    }

    void readOnly_data()
    {
        QTest::addColumn<Entry::ArgType>("type");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("otherValue");
        QTest::addColumn<QString>("shown");
        // otherValue is passed to the entry as its second value. resetToDefault later changes the
        // shown value, which the final checks require.
        QTest::newRow("int 300") << Entry::ArgType_Int << false << QVariant(300) << QVariant(301)
                                 << QStringLiteral("300");
        QTest::newRow("string") << Entry::ArgType_String << false << QVariant(QStringLiteral("rsa3072"))
                                << QVariant(QStringLiteral("ed25519")) << QStringLiteral("rsa3072");
        QTest::newRow("flag") << Entry::ArgType_None << false << QVariant(true) << QVariant(false)
                              << QStringLiteral("checked");
    }

    // Read-only entries show their value in disabled widgets and never record a change, not even
    // when a reload alters the shown value.
    void readOnly()
    {
        QFETCH(Entry::ArgType, type);
        QFETCH(bool, isList);
        QFETCH(QVariant, value);
        QFETCH(QVariant, otherValue);
        QFETCH(QString, shown);
        Host host;
        FakeCryptoConfigEntry *entry = host.config.addEntry(
            QStringLiteral("gpg"), QStringLiteral("Monitor"), QStringLiteral("x"), type, isList, value, otherValue);
        entry->setReadOnly(true);
        CryptoConfigEntryGUI *gui = host.editorFor(entry);
        QWidget *widget = host.input() ? host.input() : host.page.findChild<QCheckBox *>();
        QCOMPARE(::shown(widget), shown);
        QVERIFY(!widget->isEnabled());
        if (host.label()) {
            QVERIFY(!host.label()->isEnabled());
        }
        QSignalSpy changed(gui, &CryptoConfigEntryGUI::changed);
        // Read-only is lifted only for the reset. The entry's value changes while the editor still
        // treats the entry as read-only.
        entry->setReadOnly(false);
        entry->resetToDefault();
        entry->setReadOnly(true);
        // Reloading shows the new value. It must neither mark the editor nor emit changed.
        gui->loadValue();
        QVERIFY(::shown(widget) != shown);
        QVERIFY(!gui->isChanged());
        QCOMPARE(changed.size(), 0);
    }
};

// Creates the QApplication that the widgets need and runs every test slot.
QTEST_MAIN(CryptoConfigEntryGUITest)
#include "tst_cryptoconfigentrygui.moc"
