// Form text inputs and the name-and-e-mail widget, typed into with key presses: when errors
// appear and go, what screen readers are told, labels and hints, and the user ID.

#include <Vemo/widgets/errorlabel.h>
#include <Vemo/widgets/formtextinput.h>
#include <Vemo/widgets/nameandemailwidget.h>
#include <Vemo/widgets/validation.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Vemo;

namespace {

using LineEditInput = FormTextInput<QLineEdit>;

QLineEdit *nameEdit(NameAndEmailWidget &w)
{
    // Takes the name field to be the first line edit found and the e-mail field the second; value
    // gives nullptr if there are fewer.
    return w.findChildren<QLineEdit *>().value(0);
}

QLineEdit *emailEdit(NameAndEmailWidget &w)
{
    return w.findChildren<QLineEdit *>().value(1);
}

// The error label below a line edit: the ErrorLabel whose buddy it is.
ErrorLabel *errorLabelOf(QWidget *parent, QLineEdit *edit)
{
    // Returns the first error label buddied to edit, or nullptr if none is.
    for (ErrorLabel *label : parent->findChildren<ErrorLabel *>()) {
        if (label->buddy() == edit) {
            return label;
        }
    }
    return nullptr;
}

void type(QLineEdit *edit, const QString &text)
{
    // Selecting all and pressing Backspace clears the field, so the text typed after it replaces
    // the old text one key at a time, each key a separate edit.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void finishEditing(QLineEdit *edit)
{
    // Return ends the editing, which is what lets a first error appear.
    QTest::keyClick(edit, Qt::Key_Return);
}

QString shownError(QWidget *parent, QLineEdit *edit)
{
    const ErrorLabel *label = errorLabelOf(parent, edit);
    // A hidden label counts as no error shown, so the result is empty in that case too.
    return label && !label->isHidden() ? label->text() : QString();
}

const QString nameFormatError = QStringLiteral("The name must not include <, >, and @.");
// The spoken form names each character, because a screen reader may not read <, > and @ aloud.
const QString nameFormatErrorSpoken
    = QStringLiteral("The name must not include less-than sign, greater-than sign, and at sign.");

} // namespace

class FormTextInputTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setUpOfTheLabels()
    {
        QWidget parent;
        // create parents the line edit and its three labels to parent, so they outlive the
        // returned input.
        std::unique_ptr<LineEditInput> input = LineEditInput::create(&parent);
        QLineEdit *edit = input->widget();
        QVERIFY(edit);
        QCOMPARE(edit->parentWidget(), &parent);
        // Each label names the line edit as its buddy, shows plain text and wraps.
        const QList<QLabel *> labels {input->label(), input->hintLabel(), input->errorLabel()};
        for (QLabel *label : labels) {
            QVERIFY(label);
            QCOMPARE(label->parentWidget(), &parent);
            QCOMPARE(label->buddy(), edit);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->wordWrap());
        }
        QCOMPARE(input->label()->font().weight(), QFont::Bold);
        QVERIFY(input->hintLabel()->isHidden());
        QVERIFY(input->errorLabel()->isHidden());
        // The validator only judges: the line edit takes any text.
        input->setValidator(Validation::pgpName(Validation::Flags {}));
        QVERIFY(!edit->validator());
        // Text the name rule rejects is still typed in full.
        QTest::keyClicks(edit, QStringLiteral("1<@>"));
        QCOMPARE(edit->text(), QStringLiteral("1<@>"));

        input->setLabelText(QStringLiteral("Team"), QString());
        QCOMPARE(input->label()->text(), QStringLiteral("Team"));
        // Required adds a suffix to the shown text and to both accessible names, while labelText
        // keeps the bare text.
        input->setIsRequired(true);
        QCOMPARE(input->label()->text(), QStringLiteral("Team (required)"));
        QCOMPARE(input->labelText(), QStringLiteral("Team"));
        QCOMPARE(edit->accessibleName(), QStringLiteral("Team (required)"));
        QCOMPARE(input->label()->accessibleName(), QStringLiteral("Team (required)"));

        // The first text is shown under the field; the second is what screen readers get as the
        // description.
        input->setHint(QStringLiteral("As on your badge"), QStringLiteral("As written on your badge"));
        QVERIFY(!input->hintLabel()->isHidden());
        QCOMPARE(input->hint(), QStringLiteral("As on your badge"));
        QCOMPARE(input->accessibleDescription(), QStringLiteral("As written on your badge"));
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("As written on your badge"));
        // An empty hint hides the hint label again.
        input->setHint(QString());
        QVERIFY(input->hintLabel()->isHidden());

        // The tool tip goes to the label and the line edit alike.
        input->setToolTip(QStringLiteral("tip"));
        QCOMPARE(input->label()->toolTip(), QStringLiteral("tip"));
        QCOMPARE(edit->toolTip(), QStringLiteral("tip"));
    }

    // The widget and its labels belong to the parent and may outlive the input, and the other way
    // round: either side going first is harmless.
    void lifetimes()
    {
        QWidget parent;
        std::unique_ptr<LineEditInput> input = LineEditInput::create(&parent);
        // The QPointer would turn null if the line edit were deleted with the input, so the typing
        // below shows it was not.
        QPointer<QLineEdit> edit = input->widget();
        input.reset();
        QTest::keyClicks(edit, QStringLiteral("still typing"));
        finishEditing(edit);
        QCOMPARE(edit->text(), QStringLiteral("still typing"));

        input = LineEditInput::create(&parent);
        // The labels are deleted behind the input's back; setHint then has no label to fill, and
        // hint reports empty.
        delete input->errorLabel();
        delete input->hintLabel();
        QTest::keyClicks(input->widget(), QStringLiteral("x"));
        input->setHint(QStringLiteral("gone"));
        QCOMPARE(input->hint(), QString());
        delete input->widget();
        // Once its line edit is deleted the input holds nullptr, and the calls below have nothing
        // to act on.
        QCOMPARE(input->widgetInternal(), nullptr);
        input->setEnabled(false);
        input->setLabelText(QStringLiteral("Still here"));
        QCOMPARE(input->currentError(), QString());
    }

    // A first error waits for the end of editing; an error on screen follows every keystroke.
    void errorTiming()
    {
        NameAndEmailWidget w;
        QLineEdit *edit = nameEdit(w);
        type(edit, QStringLiteral("Ada <"));
        // The error is known at once but not shown until editing ends.
        QCOMPARE(w.nameError(), nameFormatError);
        QCOMPARE(shownError(&w, edit), QString());

        finishEditing(edit);
        // A shown error gets the "Error: " prefix.
        QCOMPARE(shownError(&w, edit), QStringLiteral("Error: ") + nameFormatError);

        // With an error on screen, fixing the text hides it on the very keystroke.
        type(edit, QStringLiteral("Ada"));
        QCOMPARE(w.nameError(), QString());
        QCOMPARE(shownError(&w, edit), QString());

        // A different error replaces a shown one at once.
        w.setNameIsRequired(true);
        // "@" breaks the name rule, and ending the editing shows that error.
        type(edit, QStringLiteral("@"));
        finishEditing(edit);
        QCOMPARE(shownError(&w, edit), QStringLiteral("Error: ") + nameFormatError);
        // Backspace empties the field; as an error is already shown, the missing-name message
        // takes its place straight away.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(shownError(&w, edit), QStringLiteral("Error: Enter a name."));
        QCOMPARE(w.nameError(), QStringLiteral("Enter a name."));
    }

    // What screen readers hear follows each edit; error texts replace each other behind the
    // field's own description instead of piling up.
    void accessibleTexts()
    {
        NameAndEmailWidget w;
        QLineEdit *edit = nameEdit(w);
        // This is the field's own description, the base the error texts are appended to.
        edit->setAccessibleDescription(QStringLiteral("Your full name."));
        w.setNameIsRequired(true);
        QCOMPARE(edit->accessibleName(), QStringLiteral("Name (required)"));
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("Your full name."));

        type(edit, QStringLiteral("<"));
        finishEditing(edit);
        // While an error is shown, ", invalid entry" follows the name, and the description gains "
        // Error: " and the spoken wording.
        QCOMPARE(edit->accessibleName(), QStringLiteral("Name (required), invalid entry"));
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("Your full name. Error: ") + nameFormatErrorSpoken);
        QCOMPARE(errorLabelOf(&w, edit)->accessibleName(), QStringLiteral("Error: ") + nameFormatErrorSpoken);

        // The new error replaces the old one in the description rather than being added after it.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->accessibleName(), QStringLiteral("Name (required), invalid entry"));
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("Your full name. Error: Enter a name."));

        // Valid text restores the plain name and the base description.
        type(edit, QStringLiteral("Ada"));
        QCOMPARE(edit->accessibleName(), QStringLiteral("Name (required)"));
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("Your full name."));

        // A description set by the owner later is kept as the new base.
        edit->setAccessibleDescription(QStringLiteral("As in your passport."));
        type(edit, QStringLiteral("x>"));
        finishEditing(edit);
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("As in your passport. Error: ") + nameFormatErrorSpoken);

        // With a hint, the hint is the description.
        w.setNameHint(QStringLiteral("First and last name"));
        // The hint and the error are joined by a space only, so nothing is inserted after the
        // hint's text.
        QCOMPARE(edit->accessibleDescription(), QStringLiteral("First and last name Error: ") + nameFormatErrorSpoken);
    }

    void disablingHidesTheError()
    {
        QWidget parent;
        std::unique_ptr<LineEditInput> input = LineEditInput::create(&parent);
        input->setLabelText(QStringLiteral("Code"));
        // Only digits match, so "12a" is an invalid entry.
        input->setValidator(Validation::regularExpressionValidator(QStringLiteral("[0-9]+"), Validation::Flags {}));
        // With no message of its own, the input uses the general wording checked below.
        input->setInvalidEntryErrorMessage(QString());
        QLineEdit *edit = input->widget();
        type(edit, QStringLiteral("12a"));
        finishEditing(edit);
        QCOMPARE(input->currentError(), QStringLiteral("Enter a value in the correct format."));
        QVERIFY(!input->errorLabel()->isHidden());
        // Without a wording of its own, screen readers hear the visible message.
        QCOMPARE(input->errorLabel()->accessibleName(), QStringLiteral("Error: Enter a value in the correct format."));

        // Disabling hides the error and drops ", invalid entry" from the name; enabling brings
        // both back while the error stands.
        input->setEnabled(false);
        QVERIFY(input->errorLabel()->isHidden());
        QVERIFY(!edit->isEnabled());
        QVERIFY(!input->label()->isEnabled());
        QCOMPARE(edit->accessibleName(), QStringLiteral("Code"));
        input->setEnabled(true);
        QVERIFY(!input->errorLabel()->isHidden());
        QCOMPARE(edit->accessibleName(), QStringLiteral("Code, invalid entry"));

        // Enabling a field without an error shows no empty error label.
        type(edit, QStringLiteral("12"));
        input->setEnabled(false);
        input->setEnabled(true);
        QVERIFY(input->errorLabel()->isHidden());
    }

    void emailMessages_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error");
        // "ada@" has nothing after the @, so it gets the general wording with its example.
        QTest::newRow("no pattern") << QString() << QStringLiteral("ada@")
                                    << QStringLiteral(
                                           "Enter an email address in the correct format, like name@example.com.");
        // With an organisation pattern, an address it does not match gets the organisation's
        // wording instead.
        QTest::newRow("organisation pattern")
            << QStringLiteral(".*@example\\.com") << QStringLiteral("ada@example.org")
            << QStringLiteral("Enter an email address in the correct format required by your organization.");
        QTest::newRow("organisation pattern, matching")
            << QStringLiteral(".*@example\\.com") << QStringLiteral("ada@example.com") << QString();
    }

    void emailMessages()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, input);
        NameAndEmailWidget w;
        w.setEmailPattern(pattern);
        // No end of editing is needed: emailError reflects the text as typed, even while nothing
        // is shown.
        type(emailEdit(w), input);
        // Compares with the "error" column of the current row.
        QTEST(w.emailError(), "error");
    }

    void namePatternMessage()
    {
        NameAndEmailWidget w;
        // Two capitalised words are required, so the lower-case "ada lovelace" fails.
        w.setNamePattern(QStringLiteral("[A-Z][a-z]+ [A-Z][a-z]+"));
        type(nameEdit(w), QStringLiteral("ada lovelace"));
        finishEditing(nameEdit(w));
        // The pattern message also carries the character rule, and the description gets its spoken
        // form.
        QCOMPARE(w.nameError(),
            QStringLiteral(
                "The name must be in the format required by your organization and it must not include <, >, and @."));
        QCOMPARE(nameEdit(w)->accessibleDescription(),
            QStringLiteral("Error: The name must be in the format required by your organization and it must not "
                           "include less-than sign, greater-than sign, and at sign."));
    }

    void labelsAndHints()
    {
        NameAndEmailWidget w;
        QCOMPARE(w.nameLabel(), QStringLiteral("Name"));
        QCOMPARE(w.emailLabel(), QStringLiteral("Email address"));
        QVERIFY(!w.nameIsRequired() && !w.emailIsRequired());

        // Texts stay plain, whatever they hold.
        w.setNameLabel(QStringLiteral("<b>Owner</b>"));
        // The name label is taken to be the first label found.
        QLabel *label = w.findChildren<QLabel *>().value(0);
        QCOMPARE(label->text(), QStringLiteral("<b>Owner</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // An empty label brings back the default "Name".
        w.setNameLabel(QString());
        QCOMPARE(w.nameLabel(), QStringLiteral("Name"));

        w.setEmailIsRequired(true);
        // The required suffix set earlier follows the new label text.
        w.setEmailLabel(QStringLiteral("Work address"));
        QCOMPARE(w.emailLabel(), QStringLiteral("Work address"));
        QCOMPARE(emailEdit(w)->accessibleName(), QStringLiteral("Work address (required)"));

        w.setEmailHint(QStringLiteral("name@company"));
        QCOMPARE(w.emailHint(), QStringLiteral("name@company"));
        QLabel *hintLabel = nullptr;
        // The hint label is found among the e-mail field's labels by the text it shows.
        for (QLabel *l : w.findChildren<QLabel *>()) {
            if (l->buddy() == emailEdit(w) && l->text() == QLatin1String("name@company")) {
                hintLabel = l;
            }
        }
        QVERIFY(hintLabel);
        QVERIFY(!hintLabel->isHidden());
        w.setEmailHint(QString());
        QCOMPARE(w.emailHint(), QString());
        QVERIFY(hintLabel->isHidden());
    }

    void userID_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("userID");
        // Both parts are trimmed, and the address goes in angle brackets after the name.
        QTest::newRow("both") << QStringLiteral(" Ada Lovelace ") << QStringLiteral(" ada@example.com ")
                              << QStringLiteral("Ada Lovelace <ada@example.com>");
        QTest::newRow("name only") << QStringLiteral("Ada") << QString() << QStringLiteral("Ada");
        // A name of spaces trims to nothing, so the user ID is the address alone.
        QTest::newRow("address only") << QStringLiteral("  ") << QStringLiteral("ada@example.com")
                                      << QStringLiteral("ada@example.com");
        QTest::newRow("neither") << QString() << QStringLiteral(" ") << QString();
    }

    void userID()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        NameAndEmailWidget w;
        QSignalSpy changed(&w, &NameAndEmailWidget::userIDChanged);
        w.setName(name);
        w.setEmail(email);
        // One signal is expected per setter called with non-empty text, even if the user ID stays
        // the same: for "address only", "  " and the address count 2; for "neither", " " counts 1
        // while the user ID stays empty.
        QCOMPARE(changed.count(), int(!name.isEmpty()) + int(!email.isEmpty()));
        QCOMPARE(w.name(), name.trimmed());
        QCOMPARE(w.email(), email.trimmed());
        // Compares with the "userID" column of the current row.
        QTEST(w.userID(), "userID");
    }
};

QTEST_MAIN(FormTextInputTest)
#include "tst_formtextinput.moc"
