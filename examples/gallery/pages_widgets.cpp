// Pages of the common widgets: the progress bar and dialog, and the small widgets.

#include "gallery.h"

#include <Vemo/qgpgme/job.h>
#include <Vemo/widgets/animatedexpander.h>
#include <Vemo/widgets/docaction.h>
#include <Vemo/widgets/errorlabel.h>
#include <Vemo/widgets/progressbar.h>
#include <Vemo/widgets/progressdialog.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A progress dialog inside the page rather than in a window of its own, bound to a job that
// never ends (it is never started), so the page shows it as a running job.
Vemo::ProgressDialog *embeddedDialog(QGpgME::Job *job, const QString &text, QWidget *page)
{
    auto dialog = new Vemo::ProgressDialog(job, text, page);
    // Clearing the window flags to Qt::Widget makes the dialog a child placed by the page's
    // layout.
    dialog->setWindowFlags(Qt::Widget);
    // The dialog is shown explicitly here rather than left to appear on its own.
    dialog->show();
    return dialog;
}

QWidget *progressPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);

    auto bars = new QGroupBox(QStringLiteral("Progress bars"), page);
    auto barsLayout = new QFormLayout(bars);
    auto known = new Vemo::ProgressBar(bars);
    // A value of 40 against a total of 100 shows a bar that is two-fifths full.
    known->slotProgress(QString(), 40, 100);
    barsLayout->addRow(QStringLiteral("40 of 100:"), known);
    auto busy = new Vemo::ProgressBar(bars);
    // Zero for both the value and the total is the case the row label calls a total that is
    // unknown.
    busy->slotProgress(QString(), 0, 0);
    barsLayout->addRow(QStringLiteral("Total unknown:"), busy);
    layout->addWidget(bars);

    auto dialogs = new QGroupBox(QStringLiteral("Progress dialogs"), page);
    auto dialogsLayout = new QVBoxLayout(dialogs);
    // The job is parented to the group box and never started. The dialog bound to it stays in its
    // running state.
    dialogsLayout->addWidget(
        embeddedDialog(new QGpgME::Job(dialogs), QStringLiteral("Searching for keys ..."), dialogs));
    auto stepped = new QGpgME::Job(dialogs);
    dialogsLayout->addWidget(embeddedDialog(stepped, QStringLiteral("Importing keys ..."), dialogs));
    // The progress signal is emitted by hand only after the dialog is built, so a connection the
    // dialog made to it on construction can receive the 3 of 10. Emitted earlier, it would reach
    // no receiver.
    Q_EMIT stepped->jobProgress(3, 10);
    // The long path in the text shows how the dialog copes with a word too long for one line.
    dialogsLayout->addWidget(embeddedDialog(new QGpgME::Job(dialogs),
        QStringLiteral("Encrypting /home/olivia/Documents/correspondence/2026-12/encrypted-attachments/"
                       "the-quarterly-report-of-the-northern-region-final-version.pdf ..."),
        dialogs));
    layout->addWidget(dialogs);
    layout->addStretch();
    return page;
}

QWidget *smallWidgetsPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);

    auto form = new QGroupBox(QStringLiteral("Error label"), page);
    auto formLayout = new QFormLayout(form);
    // The field is preset with an incomplete address to go with the error label below it.
    auto email = new QLineEdit(QStringLiteral("alice@"), form);
    formLayout->addRow(QStringLiteral("E-mail:"), email);
    auto error = new Vemo::ErrorLabel(form);
    error->setText(QStringLiteral("The e-mail address is not valid."));
    // An empty label string makes the error label take only the field column, directly under the
    // input.
    formLayout->addRow(QString(), error);
    layout->addWidget(form);

    auto expanders = new QGroupBox(QStringLiteral("Expanders"), page);
    auto expandersLayout = new QVBoxLayout(expanders);
    // Two expanders are built the same way, one left folded and one expanded.
    for (const bool expanded : {false, true}) {
        auto expander = new AnimatedExpander(
            QStringLiteral("Advanced settings"), QStringLiteral("Show advanced settings"), expanders);
        // The content layout and its spin box have no parent until setContentLayout takes them.
        auto content = new QFormLayout;
        auto keySize = new QSpinBox;
        // The spin box is limited to 2048 to 4096 and starts at 3072.
        keySize->setRange(2048, 4096);
        keySize->setValue(3072);
        content->addRow(QStringLiteral("Key size:"), keySize);
        content->addRow(QStringLiteral("Comment:"), new QLineEdit);
        expander->setContentLayout(content);
        // Expansion is set only after the content layout is in place.
        expander->setExpanded(expanded);
        expandersLayout->addWidget(expander);
    }
    layout->addWidget(expanders);

    // The handbook is not installed with the gallery, so the web address stands in; the action
    // without either stays hidden.
    auto docs = new QGroupBox(QStringLiteral("Documentation actions"), page);
    auto docsLayout = new QVBoxLayout(docs);
    auto toolBar = new QToolBar(docs);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // This action has a relative handbook path and a web address as its fallback.
    toolBar->addAction(new Vemo::DocAction(QIcon::fromTheme(QStringLiteral("help-contents")),
        QStringLiteral("Handbook"), QStringLiteral("handbook/index.html"), QString(),
        QUrl(QStringLiteral("https://docs.example.org/handbook/")), toolBar));
    // This action has neither a handbook path that exists nor a web address.
    toolBar->addAction(new Vemo::DocAction(
        QIcon(), QStringLiteral("Not installed"), QStringLiteral("missing.html"), QString(), QUrl(), toolBar));
    docsLayout->addWidget(toolBar);
    layout->addWidget(docs);
    // The stretch keeps the three group boxes at the top of the page.
    layout->addStretch();
    return page;
}

// Both pages are registered while this file's statics are initialised. The bool results are never
// read.
const bool registeredProgress = Gallery::addPage(QStringLiteral("widgets-progress"), progressPage);
const bool registeredSmall = Gallery::addPage(QStringLiteral("widgets-small"), smallWidgetsPage);

} // namespace
