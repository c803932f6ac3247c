// Vemo::ReaderPortSelection with the reader lists that scdaemon is made to report through the
// engine seam: no reader, one, several, and a failing query. Driven as a user would: keys on the
// combo box, typing into the custom item.

#include <Vemo/config/readerportselection.h>
#include <Vemo/engine/scdaemon_p.h>

#include "support/logcapture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gpg-error.h>

#include <memory>

using Vemo::ReaderPortSelection;

namespace {

const QString defaultReader = QStringLiteral("Default reader");

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts.append(combo->itemText(i));
    }
    return texts;
}

struct Selection
{
    std::unique_ptr<ReaderPortSelection> widget;
    QComboBox *combo = nullptr;
};

Selection makeSelection(const std::vector<std::string> &readers)
{
    Vemo::Testing::stageReaders(readers);
    Selection s;
    s.widget = std::make_unique<ReaderPortSelection>();
    s.combo = s.widget->findChild<QComboBox *>();
    return s;
}

} // namespace

class ReaderPortSelectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Vemo::Testing::clearStagedReaders(); }

    void items_data()
    {
        QTest::addColumn<QStringList>("readers");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("no reader") << QStringList() << QStringList {defaultReader, QString()};
        QTest::newRow("one reader") << QStringList {QStringLiteral("Gemalto USB 00 00")}
                                    << QStringList {defaultReader, QStringLiteral("Gemalto USB 00 00"), QString()};
        QTest::newRow("several readers, UTF-8 names")
            << QStringList {QStringLiteral("Reader A"), QStringLiteral("Lesegerät ü 01"), QStringLiteral("Reader B")}
            << QStringList {defaultReader, QStringLiteral("Reader A"), QStringLiteral("Lesegerät ü 01"),
                   QStringLiteral("Reader B"), QString()};
    }

    // The reported readers sit between the default and the custom item, in the reported order,
    // with the name as data; the widget starts at the default reader and is not editable.
    void items()
    {
        QFETCH(QStringList, readers);
        QFETCH(QStringList, items);
        std::vector<std::string> staged;
        for (const QString &r : readers) {
            staged.push_back(r.toStdString());
        }
        Selection s = makeSelection(staged);
        QVERIFY(s.combo);
        QCOMPARE(itemTexts(s.combo), items);
        for (int i = 0; i < readers.size(); ++i) {
            QCOMPARE(s.combo->itemData(i + 1).toString(), readers.at(i));
        }
        QCOMPARE(s.combo->currentIndex(), 0);
        QCOMPARE(s.widget->value(), QString());
        QVERIFY(!s.combo->isEditable());
        QVERIFY(s.combo->toolTip().contains(QStringLiteral("<li>The first item will make GnuPG use the first reader")));
    }

    // A failing query leaves only the default and the custom item, with a warning that carries
    // the engine's error; values can still be entered.
    void failingQuery()
    {
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        Vemo::Testing::stageReadersError(GpgME::Error::fromCode(GPG_ERR_ASS_CONNECT_FAILED));
        ReaderPortSelection selection;
        auto combo = selection.findChild<QComboBox *>();
        QCOMPARE(itemTexts(combo), (QStringList {defaultReader, QString()}));
        const QStringList warnings = capture.messages(QStringLiteral("org.travo.nimbe.libvemo"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings.first().startsWith(QStringLiteral("Getting available smart card readers failed: GpgME::Error("))
                && warnings.first().contains(
                    QString::fromUtf8(GpgME::Error::fromCode(GPG_ERR_ASS_CONNECT_FAILED).asString())),
            qPrintable(warnings.first()));
        selection.setValue(QStringLiteral("32768"));
        QCOMPARE(selection.value(), QStringLiteral("32768"));
    }

    void setValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty: default reader") << QString() << 0 << false << defaultReader;
        QTest::newRow("exact reader name") << QStringLiteral("Reader B") << 2 << false << QStringLiteral("Reader B");
        QTest::newRow("other letter case: custom")
            << QStringLiteral("reader b") << 3 << true << QStringLiteral("reader b");
        QTest::newRow("port number: custom") << QStringLiteral("32768") << 3 << true << QStringLiteral("32768");
    }

    void setValue()
    {
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(bool, editable);
        QFETCH(QString, shown);
        Selection s = makeSelection({"Reader A", "Reader B"});
        // Start elsewhere, so that every row changes the current item.
        s.widget->setValue(QStringLiteral("Reader A"));
        QSignalSpy spy(s.widget.get(), &ReaderPortSelection::valueChanged);
        s.widget->setValue(value);
        QCOMPARE(s.combo->currentIndex(), index);
        QCOMPARE(s.combo->isEditable(), editable);
        QCOMPARE(s.combo->currentText(), shown);
        QCOMPARE(s.widget->value(), value);
        QVERIFY(!spy.isEmpty());
        QCOMPARE(spy.last().at(0).toString(), value);
        QCOMPARE(s.combo->count(), 4);
    }

    // Choosing the custom item by hand: empty value and the placeholder; every keystroke reports
    // the text so far; Return adds no item; the typed text survives a detour to another item.
    void typingIntoTheCustomItem()
    {
        Selection s = makeSelection({"Reader A"});
        QSignalSpy spy(s.widget.get(), &ReaderPortSelection::valueChanged);
        s.combo->setFocus();
        QTest::keyClick(s.combo, Qt::Key_End);
        QCOMPARE(s.combo->currentIndex(), 2);
        QVERIFY(s.combo->isEditable());
        QCOMPARE(s.widget->value(), QString());
        QCOMPARE(s.combo->lineEdit()->placeholderText(), QStringLiteral("Custom reader ID or port number"));
        QCOMPARE(spy.last().at(0).toString(), QString());

        spy.clear();
        QTest::keyClicks(s.combo->lineEdit(), QStringLiteral("Rx7"));
        QStringList reported;
        for (const QList<QVariant> &args : spy) {
            reported.append(args.at(0).toString());
        }
        QCOMPARE(reported, (QStringList {QStringLiteral("R"), QStringLiteral("Rx"), QStringLiteral("Rx7")}));
        QCOMPARE(s.widget->value(), QStringLiteral("Rx7"));
        QTest::keyClick(s.combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(s.combo->count(), 3);
        QCOMPARE(s.widget->value(), QStringLiteral("Rx7"));

        s.widget->setValue(QStringLiteral("Reader A"));
        QVERIFY(!s.combo->isEditable());
        QCOMPARE(s.widget->value(), QStringLiteral("Reader A"));
        QCOMPARE(s.combo->itemText(2), QStringLiteral("Rx7"));
        s.combo->setCurrentIndex(2);
        QCOMPARE(s.combo->currentText(), QStringLiteral("Rx7"));
        QCOMPARE(s.widget->value(), QStringLiteral("Rx7"));
    }

    // Return keeps what was typed into the custom item, also when another item has that text in
    // other letter case.
    void returnKeepsTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a reader's name in lower case") << QStringLiteral("reader b");
        QTest::newRow("the default reader's text in lower case") << QStringLiteral("default reader");
        QTest::newRow("a reader's exact name") << QStringLiteral("Reader B");
        QTest::newRow("a port number") << QStringLiteral("32768");
    }

    void returnKeepsTheTypedText()
    {
        QFETCH(QString, typed);
        Selection s = makeSelection({"Reader A", "Reader B"});
        s.widget->show();
        s.combo->setFocus();
        QTest::keyClick(s.combo, Qt::Key_End);
        QCOMPARE(s.combo->currentIndex(), 3);
        QTest::keyClicks(s.combo->lineEdit(), typed);
        QTest::keyClick(s.combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(s.combo->currentIndex(), 3);
        QCOMPARE(s.combo->count(), 4);
        QCOMPARE(s.combo->currentText(), typed);
        QCOMPARE(s.widget->value(), typed);
    }
};

QTEST_MAIN(ReaderPortSelectionTest)
#include "tst_readerportselection.moc"
