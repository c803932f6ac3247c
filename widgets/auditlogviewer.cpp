/*
 * Builds a read-only dialog around an HTML audit log with copy, save and close buttons, and keeps
 * its size in the shared configuration. The constructor loads the log and then the stored size,
 * and the destructor writes the size back, so it is saved however the dialog gets destroyed.
 * Saving wraps the stored log in a small HTML page and writes it through QSaveFile, so a failed
 * write does not replace an existing file. showAuditLog looks at the entry's error code and then
 * its text to choose between opening a viewer and showing an information box.
 */
#include <Vemo/widgets/auditlogviewer.h>

#include <Vemo/filters/auditlogentry.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/platform/tvcaption_p.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvguiitem.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/widgets/modalrun_p.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gpg-error.h>

using namespace Vemo;

namespace {

const char configGroup[] = "AuditLogViewer";
const char sizeKey[] = "Size";

// The file form of the log: the log as it was given, inside a page titled like the viewer.
QByteArray htmlFile(const QString &title, const QString &log)
{
    // The title is escaped and the log is not: a title "A&B" becomes <title>A&amp;B</title>, while
    // the log goes in as the markup it already is.
    QString page = QStringLiteral("<html><head>");
    // An empty title leaves out the title element entirely.
    if (!title.isEmpty()) {
        page += QLatin1Char('\n') + QStringLiteral("<title>") + title.toHtmlEscaped() + QStringLiteral("</title>")
            + QLatin1Char('\n');
    }
    page += QStringLiteral("</head><body>\n") + log + QStringLiteral("\n</body></html>\n");
    return page.toUtf8();
}

} // namespace

class AuditLogViewer::Private
{
public:
    // The last log passed to setAuditLog. It lets unchanged logs be skipped, and it is what gets
    // saved, so the file holds the given HTML rather than what the text edit renders from it.
    QString log;
    // A child of the dialog, so Qt deletes it along with the dialog.
    QTextEdit *textEdit = nullptr;
};

AuditLogViewer::AuditLogViewer(const QString &log, QWidget *parent) : QDialog(parent), d(std::make_unique<Private>())
{
    d->textEdit = new QTextEdit(this);
    setWindowTitle(tvi18nc("@title:window", "View GnuPG Audit Log"));

    auto buttons = new QDialogButtonBox(this);
    QPushButton *copy
        = buttons->addButton(tvi18nc("@action:button", "&Copy to Clipboard"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyClipBtn"));
    copy->setIcon(tvThemeIcon(QStringLiteral("edit-copy")));
    connect(copy, &QPushButton::clicked, this, &AuditLogViewer::slotCopyClip);
    QPushButton *save = buttons->addButton(tvi18nc("@action:button", "&Save to Disk..."), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveAsBtn"));
    save->setIcon(tvThemeIcon(QStringLiteral("document-save-as")));
    connect(save, &QPushButton::clicked, this, &AuditLogViewer::slotSaveAs);
    // AcceptRole makes a click emit accepted, which closes the dialog through accept().
    QPushButton *close = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("Close"));
    TvGuiItem::assign(close, TvStandardGuiItem::close());

    d->textEdit->setObjectName(QStringLiteral("m_textEdit"));
    d->textEdit->setReadOnly(true);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(d->textEdit);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // d->log starts empty, so an empty log returns early in setAuditLog and the text edit stays
    // blank.
    setAuditLog(log);
    readConfig();
}

AuditLogViewer::~AuditLogViewer()
{
    // This also runs for the viewers made by showAuditLog, which are deleted when closed.
    writeConfig();
}

void AuditLogViewer::setAuditLog(const QString &log)
{
    // An identical log is not parsed and rendered again.
    if (log == d->log) {
        return;
    }
    d->log = log;
    d->textEdit->setHtml(QStringLiteral("<qt>") + log + QStringLiteral("</qt>"));
}

void AuditLogViewer::readConfig()
{
    const QSize size = TvSharedConfig::openConfig()->group(configGroup).readEntry(sizeKey, QSize());
    // An invalid QSize, which is what comes back when nothing is stored, falls back to 600 by 400.
    resize(size.isValid() ? size : QSize(600, 400));
}

void AuditLogViewer::writeConfig()
{
    const TvSharedConfigPtr config = TvSharedConfig::openConfig();
    TvConfigGroup group = config->group(configGroup);
    group.writeEntry(sizeKey, size(), TvConfigBase::Persistent);
    // The entry is written out now rather than whenever the configuration is next flushed.
    group.sync();
}

void AuditLogViewer::slotCopyClip()
{
    // Selecting everything is the way to get the whole log onto the clipboard through the text
    // edit.
    d->textEdit->selectAll();
    d->textEdit->copy();
    QTextCursor cursor = d->textEdit->textCursor();
    // The selection is cleared afterwards so the viewer is not left with everything highlighted.
    cursor.clearSelection();
    d->textEdit->setTextCursor(cursor);
}

void AuditLogViewer::slotSaveAs()
{
    // The proposal lives in the Documents folder, with a timestamp down to the second so that
    // repeated saves get different names.
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + QStringLiteral("gnupg-audit-log-%1.html")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    auto dialog = new QFileDialog(
        this, tvi18n("Choose File to Save GnuPG Audit Log to"), proposed, tvi18n("HTML files (*.html)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Empty when cancelled; nothing at all when the viewer went away while the dialog ran.
    QString fileName = ModalRun::chooseFile(dialog, this).value_or(QString());
    if (fileName.isEmpty()) {
        return;
    }
    // The check is case-sensitive: "log" becomes "log.html", and "log.HTML" becomes
    // "log.HTML.html".
    if (!fileName.endsWith(QLatin1String(".html"))) {
        fileName += QLatin1String(".html");
    }
    QSaveFile file(fileName);
    bool saved = false;
    if (file.open(QIODevice::WriteOnly)) {
        // The page title is the caption currently shown on the viewer window.
        file.write(htmlFile(tvShownCaption(this), d->log));
        // commit() returns false when the file could not be written or moved into place, so one
        // flag covers both failures.
        saved = file.commit();
    }
    if (!saved) {
        // The name is the user's and the reason the system's: shown as they are, never as markup.
        TvMessageBox::error(this, tvi18n("Could not save to file \"%1\": %2", file.fileName(), file.errorString()),
            tvi18nc("@title:window", "File Save Error"), TvMessageBox::AllowLink | TvMessageBox::PlainText);
    }
}

void AuditLogViewer::showAuditLog(QWidget *parent, const AuditLogEntry &auditLog, const QString &title)
{
    const GpgME::Error error = auditLog.error();
    const auto code = error.code();
    // The engine's error text is shown as it is.
    constexpr TvMessageBox::Options explanation = TvMessageBox::AllowLink | TvMessageBox::PlainText;
    // This code means the backend cannot produce audit logs at all, which is reported before any
    // other error.
    if (code == GPG_ERR_NOT_IMPLEMENTED) {
        TvMessageBox::information(parent, tvi18n("Your system does not have support for GnuPG Audit Logs"),
            tvi18nc("@title:window", "System Error"), QString(), explanation);
        return;
    }
    // GPG_ERR_NO_DATA is not treated as an error here: it goes on to the text check, so an entry
    // with no data and no text gets the "not available" box.
    if (code != 0 && code != GPG_ERR_NO_DATA) {
        TvMessageBox::information(parent,
            tvi18n("An error occurred while trying to retrieve the GnuPG Audit Log:\n%1",
                Formatting::errorAsString(error)),
            tvi18n("GnuPG Audit Log Error"), QString(), explanation);
        return;
    }
    if (auditLog.text().isEmpty()) {
        TvMessageBox::information(parent, tvi18n("No GnuPG Audit Log available for this operation."),
            tvi18nc("@title:window", "No GnuPG Audit Log"), QString(), explanation);
        return;
    }
    // The viewer is not modal; the parent owns it until the close deletes it.
    auto viewer = new AuditLogViewer(auditLog.text(), parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    tvSetCaption(viewer, title.isEmpty() ? tvi18nc("@title:window", "GnuPG Audit Log Viewer") : title);
    viewer->show();
}
