// Pages of the platform layer's widgets, in the states the library's dialogs use them in.

#include "gallery.h"

#include <Vemo/platform/tvadjustingscrollarea.h>
#include <Vemo/platform/tvcollapsiblegroupbox.h>
#include <Vemo/platform/tvdatecombobox.h>
#include <Vemo/platform/tvguiitem.h>
#include <Vemo/platform/tvlineedit.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/platform/tvpasswordlineedit.h>
#include <Vemo/platform/tvrearrangecolumnsproxymodel.h>
#include <Vemo/platform/tvseparator.h>
#include <Vemo/platform/tvstandardactions.h>

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A message box laid out by the layer but not run, embedded in the page.
QWidget *embeddedBox(QWidget *parent, const QString &title, QDialogButtonBox::StandardButtons buttons,
    QMessageBox::Icon icon, const QString &text, const QStringList &items, const QString &ask, const QString &details)
{
    // The group box carries the title and owns the dialog, so the page shows a framed, labelled
    // box.
    auto frame = new QGroupBox(title, parent);
    auto layout = new QVBoxLayout(frame);
    auto dialog = new QDialog(frame);
    // With the Qt::Widget flag the dialog is a child widget rather than a window of its own, so
    // the group box's layout can place it.
    dialog->setWindowFlags(Qt::Widget);
    bool checked = true;
    // NoExec has the layer build and lay out the box without running it, so this function returns
    // at once and the dialog stays embedded. The button box is parented to the dialog it is passed
    // with.
    TvMessageBox::createTvMessageBox(
        dialog, new QDialogButtonBox(buttons, dialog), icon, text, items, ask, &checked, TvMessageBox::NoExec, details);
    layout->addWidget(dialog);
    return frame;
}

QWidget *messageBoxesPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    // The boxes sit in a two-column grid. Each call below names its row and column: rows 0 to 3,
    // columns 0 and 1.
    auto grid = new QGridLayout(page);
    // Three strings fill the item list here, and the ask and details strings are empty. It is the
    // only box on the page with items.
    grid->addWidget(
        embeddedBox(page, QStringLiteral("Error list"), QDialogButtonBox::Ok, QMessageBox::Critical,
            QStringLiteral("There is a problem."),
            {QStringLiteral("Enter a name or an email address."), QStringLiteral("The email address is not valid."),
                QStringLiteral("Enter a date between 3/6/2024 and 2/5/2106.")},
            QString(), QString()),
        0, 0);
    // This box has plain text only: an empty item list and empty ask and details strings.
    grid->addWidget(
        embeddedBox(page, QStringLiteral("Plain text with a user ID"), QDialogButtonBox::Ok, QMessageBox::Information,
            QStringLiteral("The certificate of Alice <alice@example.org> was imported."), {}, QString(), QString()),
        0, 1);
    // Yes and No are OR-ed into one StandardButtons value. This is the only box on the page whose
    // ask and details strings are not empty.
    grid->addWidget(
        embeddedBox(page, QStringLiteral("Rich text, question, details"), QDialogButtonBox::Yes | QDialogButtonBox::No,
            QMessageBox::Question,
            QStringLiteral("<qt><p>An error occurred while fetching the keys from the backend:</p>"
                           "<p><b>No public key</b></p></qt>"),
            {}, QStringLiteral("Do not ask again"), QStringLiteral("gpg: keyserver receive failed: No data")),
        1, 0);
    // This box pairs a warning icon with a single OK button.
    grid->addWidget(embeddedBox(page, QStringLiteral("Warning"), QDialogButtonBox::Ok, QMessageBox::Warning,
                        QStringLiteral("The date must be on or before 2/5/2106."), {}, QString(), QString()),
        1, 1);
    // Words too long for a line wrap within the box, where they break best.
    grid->addWidget(embeddedBox(page, QStringLiteral("Long file path"), QDialogButtonBox::Ok, QMessageBox::Critical,
                        QStringLiteral("Cannot write /home/olivia/Documents/correspondence/2026-12/"
                                       "encrypted-attachments/the-quarterly-report-of-the-northern-region.pdf.gpg: "
                                       "permission denied."),
                        {}, QString(), QString()),
        2, 0);
    // repeated(42) turns the four-letter word into one unbroken 168-character word, which is
    // inserted at %1.
    grid->addWidget(embeddedBox(page, QStringLiteral("Long word"), QDialogButtonBox::Ok, QMessageBox::Information,
                        QStringLiteral("No key for %1 was found.").arg(QStringLiteral("name").repeated(42)), {},
                        QString(), QString()),
        2, 1);
    // A long message grows the box up to half the screen, then scrolls.
    grid->addWidget(embeddedBox(page, QStringLiteral("Long message"), QDialogButtonBox::Ok, QMessageBox::Warning,
                        QStringLiteral("The certificate could not be read again. ").repeated(40).trimmed(), {},
                        QString(), QString()),
        3, 0);
    // Key material escaped into rich text shows as written; copied, it is the text shown.
    grid->addWidget(embeddedBox(page, QStringLiteral("Escaped user ID, fingerprint"), QDialogButtonBox::Ok,
                        QMessageBox::Information,
                        QStringLiteral("<b>Signed by</b> %1<br>Fingerprint:&nbsp;%2")
                            .arg(QStringLiteral("Mallory <b>x</b> <mallory@example.org>").toHtmlEscaped(),
                                QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567")),
                        {}, QString(), QString()),
        3, 1);
    // Row 4 is the first empty row below the eight boxes in rows 0 to 3. Its stretch takes the
    // spare height, so the boxes keep their size at the top.
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *dateComboPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto form = new QFormLayout(page);
    // Today is read once, so every bound, map entry and preset below derives from the same day,
    // even if midnight passes while the page is built.
    const QDate today = QDate::currentDate();

    auto expiry = new TvDateComboBox(page);
    expiry->setOptions(TvDateComboBox::Options::fromInt(31));
    // The hint is built from the same two bounds passed to setDateRange, each in the locale's
    // short format. The message therefore always matches the range that is enforced.
    const QString hint = QStringLiteral("Enter a date between %1 and %2.")
                             .arg(QLocale().toString(today.addDays(1), QLocale::ShortFormat),
                                 QLocale().toString(QDate(2106, 2, 5), QLocale::ShortFormat));
    // The same hint string fills both message parameters.
    expiry->setDateRange(today.addDays(1), QDate(2106, 2, 5), hint, hint);
    // Each map entry labels a date a whole number of years after today.
    expiry->setDateMap({{today.addYears(1), QStringLiteral("One year from now")},
        {today.addYears(2), QStringLiteral("Two years from now")},
        {today.addYears(3), QStringLiteral("Three years from now")}});
    // The tooltip repeats the range hint, so the bounds can be read before any date is entered.
    expiry->setToolTip(hint);
    // The preset date is the same as the map's third entry.
    expiry->setDate(today.addYears(3));
    form->addRow(QStringLiteral("Valid until:"), expiry);

    auto noDate = new TvDateComboBox(page);
    // A default-constructed QDate is the null, invalid date. This combo shows the no-date state.
    noDate->setDate(QDate());
    form->addRow(QStringLiteral("No date:"), noDate);

    auto fixed = new TvDateComboBox(page);
    // Only these two option flags are set, and the other options stay off.
    fixed->setOptions(TvDateComboBox::SelectDate | TvDateComboBox::DatePicker);
    fixed->setDate(QDate(2030, 7, 1));
    form->addRow(QStringLiteral("Picked only:"), fixed);

    auto disabled = new TvDateComboBox(page);
    disabled->setDate(today.addYears(1));
    // The combo is disabled after its date is set, so it shows a value in the disabled state.
    disabled->setEnabled(false);
    form->addRow(QStringLiteral("Disabled:"), disabled);
    return page;
}

// The kind of form the LDAP server dialog shows, in a scroll area that follows its content.
QWidget *formsPage(QWidget *parent)
{
    // The scroll area itself is returned as the page. With the horizontal bar always off, the page
    // can only scroll vertically.
    auto area = new TvAdjustingScrollArea(parent);
    area->setFrameStyle(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget has no parent until setWidget at the end of this function hands it to the
    // area. Its layout is filled completely before that call.
    auto content = new QWidget;
    auto layout = new QVBoxLayout(content);

    // The form layout has no parent. addLayout below puts it into the content's vertical layout.
    auto server = new QFormLayout;
    auto host = new TvLineEdit(QStringLiteral("ldap.example.org"), content);
    server->addRow(QStringLiteral("Host:"), host);
    auto user = new TvLineEdit(QStringLiteral("cn=Alice,dc=example,dc=org"), content);
    server->addRow(QStringLiteral("User:"), user);
    // Three password fields show three states: masked with a clear button, revealed, and empty
    // with a placeholder.
    auto password = new TvPasswordLineEdit(content);
    password->setClearButtonEnabled(true);
    password->setPassword(QStringLiteral("correct horse"));
    password->setToolTip(QStringLiteral("Enter your password for authenticating to the LDAP server."));
    server->addRow(QStringLiteral("Password:"), password);
    auto revealed = new TvPasswordLineEdit(content);
    revealed->setPassword(QStringLiteral("shown on request"));
    // The first action of the inner line edit is triggered to reach the revealed state. This
    // relies on the action list not being empty and on that action coming first.
    revealed->lineEdit()->actions().front()->trigger();
    server->addRow(QStringLiteral("Revealed:"), revealed);
    auto empty = new TvPasswordLineEdit(content);
    // The placeholder is set on the inner line edit, not on the wrapping widget.
    empty->lineEdit()->setPlaceholderText(QStringLiteral("no password yet"));
    server->addRow(QStringLiteral("Empty:"), empty);
    layout->addLayout(server);
    layout->addWidget(new TvSeparator(Qt::Horizontal, content));

    auto advanced = new TvCollapsibleGroupBox(content);
    advanced->setTitle(QStringLiteral("Advanced Settings"));
    auto grid = new QGridLayout(advanced);
    grid->addWidget(new QLabel(QStringLiteral("Base DN:"), advanced), 0, 0);
    grid->addWidget(new TvLineEdit(QStringLiteral("dc=example,dc=org"), advanced), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Additional flags:"), advanced), 1, 0);
    grid->addWidget(new TvLineEdit(advanced), 1, 1);
    grid->setColumnStretch(1, 1);
    // The group is expanded only after its grid is filled.
    advanced->setExpanded(true);
    layout->addWidget(advanced);

    // This group is never expanded, so it stays in its initial state.
    auto folded = new TvCollapsibleGroupBox(content);
    folded->setTitle(QStringLiteral("Folded group"));
    auto foldedLayout = new QVBoxLayout(folded);
    foldedLayout->addWidget(new QLabel(QStringLiteral("not shown while folded"), folded));
    layout->addWidget(folded);

    auto row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Left of a vertical separator"), content));
    row->addWidget(new TvSeparator(Qt::Vertical, content));
    row->addWidget(new QLabel(QStringLiteral("right of it"), content));
    // The trailing stretch pushes the labels and the separator to the left.
    row->addStretch();
    layout->addLayout(row);
    // The final stretch keeps the content at the top when the area is taller than the content.
    layout->addStretch();
    area->setWidget(content);
    return area;
}

QWidget *buttonsPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    auto toolbar = new QToolBar(page);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The standard Copy action is parented to the toolbar. Its shortcut is read back below.
    QAction *copy = TvStandardActions::copy(toolbar);
    toolbar->addAction(copy);
    layout->addWidget(toolbar);
    // NativeText renders the shortcut in the platform's own notation.
    layout->addWidget(new QLabel(
        QStringLiteral("The Copy action's shortcut: %1").arg(copy->shortcut().toString(QKeySequence::NativeText)),
        page));

    auto buttons = new QDialogButtonBox(page);
    // addButton returns the new push button, and assign applies the standard item to it.
    TvGuiItem::assign(buttons->addButton(QDialogButtonBox::Ok), TvStandardGuiItem::ok());
    TvGuiItem::assign(buttons->addButton(QDialogButtonBox::Cancel), TvStandardGuiItem::cancel());
    TvGuiItem::assign(buttons->addButton(QDialogButtonBox::Close), TvStandardGuiItem::close());
    // A custom button needs text to be created, so a throwaway label is given and the item
    // assigned next is applied over it.
    TvGuiItem::assign(buttons->addButton(QStringLiteral("x"), QDialogButtonBox::ActionRole),
        TvGuiItem(QStringLiteral("Show Audit Log"), QString(), QStringLiteral("Shows GnuPG's audit log")));
    layout->addWidget(buttons);
    layout->addStretch();
    return page;
}

QWidget *columnProxyPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QHBoxLayout(page);
    // The model starts with zero rows and three columns. It is parented to the page, so it lives
    // as long as both views.
    auto source = new QStandardItemModel(0, 3, page);
    source->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("E-Mail"), QStringLiteral("Fingerprint")});
    // The table of C strings is turned into rows with fromUtf8. The markup in one name shows as
    // literal text, since the default item delegate does not render rich text.
    const struct
    {
        const char *name;
        const char *email;
        const char *fingerprint;
    } rows[] = {
        {"Alice", "alice@example.org", "A1B2 C3D4 E5F6 0718"},
        {"Bob", "bob@example.net", "0F1E 2D3C 4B5A 6978"},
        {"<b>Mallory</b>", "mallory@example.com", "DEAD BEEF 0000 1111"},
    };
    for (const auto &r : rows) {
        source->appendRow({new QStandardItem(QString::fromUtf8(r.name)), new QStandardItem(QString::fromUtf8(r.email)),
            new QStandardItem(QString::fromUtf8(r.fingerprint))});
    }
    // item(0) is row 0, column 0. The appended row becomes its child, so both views show a nested
    // entry.
    source->item(0)->appendRow({new QStandardItem(QStringLiteral("Alice (work)")),
        new QStandardItem(QStringLiteral("alice@work.example")), new QStandardItem(QStringLiteral("-"))});

    // The lambda captures the page and layout pointers by value. Each call adds a framed tree view
    // to the horizontal layout, so the views sit side by side.
    const auto addView = [page, layout](const QString &title, QAbstractItemModel *model) {
        auto box = new QGroupBox(title, page);
        auto boxLayout = new QVBoxLayout(box);
        auto view = new QTreeView(box);
        view->setModel(model);
        // expandAll makes the child row visible without a click.
        view->expandAll();
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        boxLayout->addWidget(view);
        layout->addWidget(box);
    };
    addView(QStringLiteral("Source"), source);
    auto proxy = new TvRearrangeColumnsProxyModel(page);
    proxy->setSourceModel(source);
    // Proxy column 0 shows source column 2 and proxy column 1 shows source column 0. Source column
    // 1 is left out, which matches the box title.
    proxy->setSourceColumns({2, 0});
    addView(QStringLiteral("Fingerprint, Name"), proxy);
    return page;
}

// Because of the && chain, each addPage runs only if the one before returned true. A false result
// skips all later registrations.
const bool registered = Gallery::addPage(QStringLiteral("platform-message-boxes"), messageBoxesPage)
    && Gallery::addPage(QStringLiteral("platform-date-combo"), dateComboPage)
    && Gallery::addPage(QStringLiteral("platform-forms"), formsPage)
    && Gallery::addPage(QStringLiteral("platform-buttons"), buttonsPage)
    && Gallery::addPage(QStringLiteral("platform-column-proxy"), columnProxyPage);

} // namespace
