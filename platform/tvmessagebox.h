#pragma once

#include <Vemo/tvf6_export.h>

#include <QDialogButtonBox>
#include <QFlags>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDialog;

// Message boxes: a text with an icon, optionally a list of items, a question check box and
// collapsed details, above a row of buttons.
//
// A text (and the details) is shown as rich text when it looks like rich text, as Qt::AutoText
// decides (Qt::mightBeRichText()): "1 < 2" shows as written, but a text with a tag in it shows
// as markup, so a user ID "<b>x</b>" in a plain text shows a bold x (and with AllowLink a link
// in it opens). Text from key material or any other outside source (a user ID, a file name) must
// therefore be escaped with QString::toHtmlEscaped() and put into a text marked as rich text
// ("<qt>...</qt>"; an escaped text alone may not look like rich text and would show "&lt;"), be
// passed as an item of errorList(), which is always plain text, or the whole text be marked plain
// with the PlainText option.
// The text is shown, returned, read out and copied as given: a long word (a path, a URL, a
// fingerprint) is wrapped by the layout, nothing is inserted; a copy of a plain text keeps its
// line breaks (CR LF, CR, U+2028) and no-break spaces. Links in a rich text are followed only with
// AllowLink. The text and the items can be reached with Tab, scrolled with Page Up/Down, selected
// and copied. A caption is shown as given ("[*]" included).
namespace TvMessageBox {

enum Option {
    NoOption = 0,
    // Links in a rich-text message open in the desktop's browser when clicked. Without it a link
    // is shown but does nothing, so a text that carries outside content cannot send the user away.
    AllowLink = 1,
    // The button that takes no further action (No, else Cancel, else Close) is the default one
    // instead of Yes or OK, so pressing Enter never starts the box's extra action.
    DefaultToNo = 4,
    // createTvMessageBox() only sets the box up and returns it unrun to the caller (who owns it).
    NoExec = 16,
    // The box blocks only the window it belongs to instead of the whole application.
    WindowModal = 32,
    // The text and the details are plain text, whatever they hold: a message built from a file
    // name, an engine's error or key material shows that text as it is, "<b>" and "&amp;" included.
    PlainText = 64,
};
Q_DECLARE_FLAGS(Options, Option)

// Blocking boxes; each returns when the box is closed and disposes of it. NoExec is ignored here.
// A non-empty dontShowAgainName offers "Do not show this message again"; once checked, the box
// is no longer shown (kept in the application's configuration, group "Notification Messages").
// With an empty name nothing is stored. An empty caption gives "Information" or "Error".
TVF6_EXPORT void information(QWidget *parent, const QString &text, const QString &caption = QString(),
    const QString &dontShowAgainName = QString(), Options options = NoOption);
TVF6_EXPORT void informationWId(WId parentId, const QString &text, const QString &caption = QString(),
    const QString &dontShowAgainName = QString(), Options options = NoOption);
TVF6_EXPORT void error(
    QWidget *parent, const QString &text, const QString &caption = QString(), Options options = NoOption);
TVF6_EXPORT void errorWId(
    WId parentId, const QString &text, const QString &caption = QString(), Options options = NoOption);
// The items are listed under the text, each as plain text.
TVF6_EXPORT void errorList(QWidget *parent, const QString &text, const QStringList &items,
    const QString &caption = QString(), Options options = NoOption);

// Lays the box out in dialog (which should have no layout yet) with the given button box (a box
// with OK is made when it is null), wires every standard button to close the dialog with its value
// and runs it modally. Afterwards *checkboxReturn (when given) holds the state of the "ask" check
// box (shown only for a non-empty ask; it starts as *checkboxReturn), the dialog is deleted and
// the standard button that closed it is returned. Closing it otherwise (Escape, the window's
// close button) counts as Cancel, No or Close, whichever the box has, or as its only button.
// Buttons without a standard value do nothing.
// With NoExec the box is set up and not run: the caller owns the dialog, shows it and reads its
// result; NoButton is returned and *checkboxReturn is not touched.
TVF6_EXPORT QDialogButtonBox::StandardButton createTvMessageBox(QDialog *dialog, QDialogButtonBox *buttons,
    QMessageBox::Icon icon, const QString &text, const QStringList &strlist, const QString &ask, bool *checkboxReturn,
    Options options, const QString &details = QString());

} // namespace TvMessageBox

Q_DECLARE_OPERATORS_FOR_FLAGS(TvMessageBox::Options)
