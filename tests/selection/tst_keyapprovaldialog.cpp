// The key approval dialog as a user meets it: the sender's and the recipients' rows, the
// preferences read back (and only the user's picks counting as a change), erased keys, the size.

#include <Vemo/selection/keyapprovaldialog.h>

#include <Vemo/platform/tvseparator.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/keyrequester.h>

#include "support/fixturekeys.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gpgme++/key.h>

using namespace Vemo;

namespace {

// Tests the key approval dialog by reading its grid layout, which sits inside a scroll area, one
// cell at a time. Each test builds a dialog from fixture keys and compares what every row's
// labels, key requesters and preference combos show. Sender rows come first when there are sender
// keys, and each recipient then takes three rows. Preferences are read back through items() and
// preferencesChanged(), both after key presses and after code changes the combo. The last test
// checks that a very large dialog is shrunk to a fixed share of the screen.
QGridLayout *grid(const KeyApprovalDialog &dialog)
{
    return qobject_cast<QGridLayout *>(dialog.findChild<QScrollArea *>()->widget()->layout());
}

// An empty cell, or a cell holding something other than a QLabel, gives an empty string, so a
// wrong layout fails a comparison instead of crashing.
QString labelAt(const KeyApprovalDialog &dialog, int row, int column)
{
    QLayoutItem *const item = grid(dialog)->itemAtPosition(row, column);
    auto *const label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

// Returns null when the cell is empty or holds a widget of another type, so callers can QVERIFY
// the result.
template<typename T>
T *widgetAt(const KeyApprovalDialog &dialog, int row, int column)
{
    QLayoutItem *const item = grid(dialog)->itemAtPosition(row, column);
    return item ? qobject_cast<T *>(item->widget()) : nullptr;
}

// Key lists are compared as fingerprint strings, in order, so a failing QCOMPARE prints readable
// lists.
QStringList fingerprintsOf(const std::vector<GpgME::Key> &keys)
{
    QStringList result;
    for (const GpgME::Key &key : keys) {
        result << QString::fromLatin1(key.primaryFingerprint());
    }
    return result;
}

} // namespace

class KeyApprovalDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers the key type with Qt's meta-type system before the first test runs.
    void initTestCase() { qRegisterMetaType<GpgME::Key>(); }

    // Runs rows() twice: once with a sender row and once without.
    void rows_data()
    {
        QTest::addColumn<bool>("withSender");
        QTest::newRow("with sender keys") << true;
        QTest::newRow("without sender keys") << false;
    }

    void rows()
    {
        QFETCH(bool, withSender);
        const GpgME::Key alice = Test::fixtureKey(QStringLiteral("own-ed25519"));
        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        const GpgME::Key carol = Test::fixtureKey(QStringLiteral("other-2"));
        // Carol's address contains markup, which is checked to appear as plain text, and carol has
        // two keys, whose order must be kept.
        const std::vector<KeyApprovalDialog::Item> recipients {
            {QStringLiteral("bob@example.net"), {bob}, EncryptAlways},
            {QStringLiteral("<b>carol</b>@example.net"), {carol, bob}, EncryptionPreferenceUnset},
        };
        KeyApprovalDialog dialog(recipients, withSender ? std::vector<GpgME::Key> {alice} : std::vector<GpgME::Key> {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Encryption Key Approval"));

        // row is the next grid row: sender keys take rows 0 and 1, so recipients start at row 2,
        // or at row 0 without them.
        int row = 0;
        if (withSender) {
            QCOMPARE(labelAt(dialog, 0, 0), QStringLiteral("Your keys:"));
            auto *const sender = widgetAt<EncryptionKeyRequester>(dialog, 0, 1);
            QVERIFY(sender);
            QCOMPARE(sender->allowedKeys(), 0x335u);
            QVERIFY(sender->isMultipleKeysEnabled());
            QVERIFY(widgetAt<TvSeparator>(dialog, 1, 0));
            // The separator in column 1 is the same widget as in column 0, so a single separator
            // spans both columns.
            QCOMPARE(widgetAt<TvSeparator>(dialog, 1, 1), widgetAt<TvSeparator>(dialog, 1, 0));
            QCOMPARE(fingerprintsOf(dialog.senderKeys()), fingerprintsOf({alice}));
            row = 2;
        } else {
            QVERIFY(dialog.senderKeys().empty());
            QVERIFY(!dialog.findChild<TvSeparator *>());
        }
        // Each recipient takes three rows: the address, its keys and its preference.
        for (const KeyApprovalDialog::Item &item : recipients) {
            QCOMPARE(labelAt(dialog, row, 0), QStringLiteral("Recipient:"));
            QCOMPARE(labelAt(dialog, row, 1), item.address);
            QCOMPARE(widgetAt<QLabel>(dialog, row, 1)->textFormat(), Qt::PlainText);
            QCOMPARE(labelAt(dialog, row + 1, 0), QStringLiteral("Encryption keys:"));
            auto *const requester = widgetAt<EncryptionKeyRequester>(dialog, row + 1, 1);
            QCOMPARE(requester->allowedKeys(), 0x335u);
            QCOMPARE(requester->fingerprints(), fingerprintsOf(item.keys));
            QCOMPARE(labelAt(dialog, row + 2, 0), QStringLiteral("Encryption preference:"));
            auto *const combo = widgetAt<QComboBox>(dialog, row + 2, 1);
            QCOMPARE(combo->count(), 6);
            QCOMPARE(combo->itemText(0), QStringLiteral("<none>"));
            QCOMPARE(combo->itemText(2), QStringLiteral("Always Encrypt with This Key"));
            // The combo's index is the preference's integer value.
            QCOMPARE(combo->currentIndex(), int(item.pref));
            row += 3;
        }
        // No rows follow the last recipient: with a sender 2 + 3×2 = 8 rows, without 6.
        QCOMPARE(grid(dialog)->rowCount(), row);
    }

    // Values outside the combo's six entries show as index 0. For example, in "the user picks
    // another" the combo starts at 1, two Down presses land on 3, and 3 is read back.
    void preferences_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("keyPresses"); // Down presses by the user; 0 for none
        QTest::addColumn<int>("readBack");

        QTest::newRow("unset") << 0 << 0 << 0 << 0;
        QTest::newRow("a preference") << 4 << 4 << 0 << 4;
        QTest::newRow("above the range") << 9 << 0 << 0 << 0;
        QTest::newRow("below the range") << -3 << 0 << 0 << 0;
        QTest::newRow("the user picks another") << 1 << 1 << 2 << 3;
        QTest::newRow("the user picks from unset") << 0 << 0 << 1 << 1;
    }

    void preferences()
    {
        QFETCH(int, given);
        QFETCH(int, shown);
        QFETCH(int, keyPresses);
        QFETCH(int, readBack);

        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        // The raw int is cast straight to the enum, so out-of-range values reach the dialog
        // unchanged.
        KeyApprovalDialog dialog({{QStringLiteral("bob@example.net"), {bob}, EncryptionPreference(given)}}, {});
        // The dialog is shown so the key presses reach the combo.
        dialog.show();
        auto *const combo = dialog.findChild<QComboBox *>();
        QCOMPARE(combo->currentIndex(), shown);

        for (int i = 0; i < keyPresses; ++i) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
        // Only the user's presses count as a change, so zero presses gives false even when an
        // out-of-range value was shown as 0.
        QCOMPARE(dialog.preferencesChanged(), keyPresses > 0);
        const std::vector<KeyApprovalDialog::Item> items = dialog.items();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].address, QStringLiteral("bob@example.net"));
        QCOMPARE(int(items[0].pref), readBack);
        QCOMPARE(fingerprintsOf(items[0].keys), fingerprintsOf({bob}));
    }

    // Keys changed, preferences untouched: only the keys differ, and nothing counts as a
    // preference change; a programmatic index change does not count either.
    void erasedKeysAndUntouchedPreferences()
    {
        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        KeyApprovalDialog dialog({{QStringLiteral("bob@example.net"), {bob}, EncryptAskAlways}}, {});
        dialog.show();
        auto *const requester = dialog.findChild<KeyRequester *>();
        QTest::mouseClick(requester->eraseButton(), Qt::LeftButton);
        // Set from code, not by the user: index 2 is read back as EncryptAlways, yet
        // preferencesChanged() stays false.
        dialog.findChild<QComboBox *>()->setCurrentIndex(2);

        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.preferencesChanged());
        QVERIFY(dialog.items().at(0).keys.empty());
        QCOMPARE(dialog.items().at(0).pref, EncryptAlways);
    }

    void longListsStayOnTheScreen()
    {
        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        std::vector<KeyApprovalDialog::Item> recipients;
        // Sixty recipients with long addresses make the dialog's wanted size larger than the
        // screen.
        for (int i = 0; i < 60; ++i) {
            recipients.emplace_back(QStringLiteral("recipient-%1-with-a-rather-long-address@example.net").arg(i),
                std::vector<GpgME::Key> {bob}, EncryptNever);
        }
        // A large font lets the scroll area ask for more than the screen has.
        QFont font = QApplication::font();
        font.setPixelSize(48);
        // The font is set before the dialog is built so its layout is measured with it, then reset
        // so only this dialog sees it.
        QApplication::setFont(font);
        KeyApprovalDialog dialog(recipients, {bob});
        QApplication::setFont(QFont());
        const QSize screen = dialog.screen()->size();
        QVERIFY(dialog.sizeHint().width() > screen.width() * 3 / 4);
        QVERIFY(dialog.sizeHint().height() > screen.height() * 7 / 8);
        // The dialog is clamped to exactly 3/4 of the screen's width and 7/8 of its height; a
        // 1920×1080 screen gives 1440×945.
        QCOMPARE(dialog.size(), QSize(screen.width() * 3 / 4, screen.height() * 7 / 8));
        QCOMPARE(dialog.items().size(), recipients.size());
    }
};

// Creates the application and runs the slots in the order they are declared, feeding each _data
// table to its test.
QTEST_MAIN(KeyApprovalDialogTest)
#include "tst_keyapprovaldialog.moc"
