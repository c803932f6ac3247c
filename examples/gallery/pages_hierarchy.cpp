// Pages of the issuer tree and the audit log: the hierarchical model of the key cache with a
// chosen column layout, and a message box offering the audit log next to the log's viewer.

#include "gallery.h"

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>
#include <Vemo/widgets/auditlogviewer.h>
#include <Vemo/widgets/messagebox.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using Vemo::AbstractKeyListModel;

QWidget *issuerTreePage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Certificates under their issuers; OpenPGP keys stand alone"), page));
    auto model = AbstractKeyListModel::createHierarchicalKeyListModel(page);
    auto columns = new Vemo::KeyRearrangeColumnsProxyModel(page);
    columns->setSourceModel(model);
    columns->setSourceColumns({AbstractKeyListModel::NameColumn, AbstractKeyListModel::EMailColumn,
        AbstractKeyListModel::ValidUntilColumn, AbstractKeyListModel::ProtocolColumn});
    auto view = new QTreeView(page);
    view->setModel(columns);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The tree fills when the cache has listed; show it unfolded.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, &QTreeView::expandAll);
    model->useKeyCache(true, Vemo::KeyList::AllCachedKeys);
    view->expandAll();
    layout->addWidget(view);
    return page;
}

const QString sampleLog = QStringLiteral(
    "<div class=\"GnuPGAuditLog\"><table border=\"0\">"
    "<tr><td><font color=\"green\">*</font> Data verification succeeded</td><td><font "
    "color=\"green\">Yes</font></td></tr>"
    "<tr><td><font color=\"green\">*</font> Signature 0</td><td><font color=\"green\">Good</font></td></tr>"
    "<tr><td>* (#03/CN=Leaf User,O=Vemo Test,C=DE)</td></tr>"
    "<tr><td><font color=\"green\">*</font> Certificate chain valid</td><td><font color=\"green\">Yes</font></td></tr>"
    "</table></div>");

QWidget *auditLogPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QHBoxLayout(page);
    // Set up like the box that createAndShow() opens, but inside the page instead of a window.
    QDialog *box = Vemo::MessageBox::create(page, QDialogButtonBox::Ok, QMessageBox::Information,
        QStringLiteral("The signature is valid."), TvGuiItem(QStringLiteral("Show Audit Log")),
        QStringLiteral("Verification"));
    box->setWindowFlags(Qt::Widget);
    box->show();
    layout->addWidget(box, 0, Qt::AlignTop);
    auto viewer = new Vemo::AuditLogViewer(sampleLog, page);
    viewer->setWindowFlags(Qt::Widget);
    viewer->show();
    layout->addWidget(viewer, 1);
    return page;
}

const bool issuerTree = Gallery::addPage(QStringLiteral("hierarchy-issuer-tree"), issuerTreePage);
const bool auditLog = Gallery::addPage(QStringLiteral("hierarchy-audit-log"), auditLogPage);

} // namespace
