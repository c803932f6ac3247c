#include <Vemo/widgets/filenamerequester.h>

#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/modalrun_p.h>

#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace Vemo;

class FileNameRequester::Private
{
public:
    explicit Private(FileNameRequester *qq);

    FileNameRequester *const q;
    QFileSystemModel dirmodel;
    QCompleter completer;
    QLineEdit lineedit;
    QToolButton button;
    QHBoxLayout hlay;
    QString nameFilter;
    bool existingOnly = true;
};

FileNameRequester::Private::Private(FileNameRequester *qq) : q(qq), lineedit(qq), button(qq), hlay(qq)
{
    dirmodel.setObjectName(QStringLiteral("dirmodel"));
    // Without a root path the model never reads a folder, and the completion would offer nothing.
    // The empty path lists the drives (on Unix: "/") without watching any folder.
    dirmodel.setRootPath(QString());
    completer.setObjectName(QStringLiteral("completer"));
    completer.setModel(&dirmodel);
    lineedit.setObjectName(QStringLiteral("lineedit"));
    button.setObjectName(QStringLiteral("button"));
    hlay.setObjectName(QStringLiteral("hlay"));

    button.setIcon(tvThemeIcon(QStringLiteral("document-open")));
    button.setToolTip(tvi18nc("@info:tooltip", "Open file dialog"));
    button.setAccessibleName(tvi18n("Open file dialog"));

    lineedit.setCompleter(&completer);
    lineedit.setClearButtonEnabled(true);

    hlay.setContentsMargins(0, 0, 0, 0);
    hlay.addWidget(&lineedit);
    hlay.addWidget(&button);

    q->setFocusPolicy(lineedit.focusPolicy());
    q->setFocusProxy(&lineedit);

    QObject::connect(&button, &QToolButton::clicked, q, [this]() {
        // The dialog runs a nested event loop, in which this requester may go away.
        QString name;
        if (ModalRun::guarded(q, [this, &name]() { name = q->requestFileName(); }) && !name.isEmpty()) {
            lineedit.setText(name);
        }
    });
    QObject::connect(&lineedit, &QLineEdit::textChanged, q, &FileNameRequester::fileNameChanged);
}

FileNameRequester::FileNameRequester(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this)) { }

FileNameRequester::FileNameRequester(QDir::Filters filter, QWidget *parent) : FileNameRequester(parent)
{
    d->dirmodel.setFilter(filter);
}

// The members go first, before QWidget would delete the line edit, button and layout as children.
FileNameRequester::~FileNameRequester()
{
    d.reset();
}

void FileNameRequester::setFileName(const QString &name)
{
    d->lineedit.setText(name);
}

QString FileNameRequester::fileName() const
{
    return d->lineedit.text();
}

void FileNameRequester::setExistingOnly(bool existingOnly)
{
    d->existingOnly = existingOnly;
}

bool FileNameRequester::existingOnly() const
{
    return d->existingOnly;
}

void FileNameRequester::setFilter(QDir::Filters filter)
{
    d->dirmodel.setFilter(filter);
}

QDir::Filters FileNameRequester::filter() const
{
    return d->dirmodel.filter();
}

void FileNameRequester::setNameFilter(const QString &nameFilter)
{
    d->nameFilter = nameFilter;
}

QString FileNameRequester::nameFilter() const
{
    return d->nameFilter;
}

void FileNameRequester::setAccessibleNameOfLineEdit(const QString &name)
{
    d->lineedit.setAccessibleName(name);
}

void FileNameRequester::setButtonHint(const QString &hint)
{
    d->button.setToolTip(hint);
    d->button.setAccessibleName(hint);
}

QString FileNameRequester::requestFileName()
{
    const QDir::Filters filters = filter();
    const bool directory = (filters & QDir::Dirs) && !(filters & QDir::Files);
    // A save dialog starts at the current text; its folder and file are taken apart as the
    // static QFileDialog functions do.
    const QString start = !directory && !d->existingOnly ? d->lineedit.text() : QString();
    auto dialog = new QFileDialog(this, QString(), start, directory ? QString() : d->nameFilter);
    if (directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else if (d->existingOnly) {
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
    }
    // Gone while the dialog ran: the caller gets no name and must not touch this requester.
    return ModalRun::chooseFile(dialog, this).value_or(QString());
}

bool FileNameRequester::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTipChange) {
        d->lineedit.setToolTip(toolTip());
    }
    return QWidget::event(event);
}
