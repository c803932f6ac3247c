// The demo's key manager: the key cache's keys in a list, searched and filtered the way a
// certificate manager does it. The model follows the key cache, and the cache follows the
// engine's files through the watcher that the demo hands it (Gallery::followEngineFiles), so a
// key imported from a terminal shows up by itself.

#include "gallery.h"
#include "keyviews.h"

#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermodel.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/subkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Vemo::AbstractKeyListModel;
using Vemo::KeyFilterManager;
using Vemo::KeyListSortFilterProxyModel;

QWidget *keysPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);

    auto controls = new QHBoxLayout;
    auto search = new QLineEdit(page);
    search->setPlaceholderText(QStringLiteral("Search by name, address, fingerprint or key ID"));
    search->setClearButtonEnabled(true);
    controls->addWidget(search, 1);
    auto filters = new QComboBox(page);
    filters->setModel(new Vemo::KeyFilterModel(filters));
    filters->setToolTip(QStringLiteral("Show only the keys that match a key filter"));
    controls->addWidget(filters);
    layout->addLayout(controls);

    // The same keys twice: as a list, and certificates under their issuers.
    auto views = new QTabWidget(page);
    KeyListSortFilterProxyModel *listProxy = nullptr;
    QTreeView *list = Gallery::newKeyView(views, &listProxy);
    list->sortByColumn(AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    views->addTab(list, QStringLiteral("List"));
    KeyListSortFilterProxyModel *treeProxy = nullptr;
    QTreeView *tree = Gallery::newKeyView(views, &treeProxy, Gallery::KeyTree::Issuers);
    tree->sortByColumn(AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    tree->expandAll();
    QObject::connect(tree->model(), &QAbstractItemModel::modelReset, tree, &QTreeView::expandAll);
    views->addTab(tree, QStringLiteral("Issuer tree"));

    // The subkeys and user IDs of the key chosen in either view.
    auto details = new QTabWidget(page);
    auto subkeys = new Vemo::SubkeyListModel(page);
    auto subkeyView = new QTreeView(details);
    subkeyView->setRootIsDecorated(false);
    subkeyView->setModel(subkeys);
    details->addTab(subkeyView, QStringLiteral("Subkeys"));
    auto userIDs = new Vemo::UserIDListModel(page);
    auto userIDView = new QTreeView(details);
    userIDView->setModel(userIDs);
    details->addTab(userIDView, QStringLiteral("User IDs"));
    for (QTreeView *view : {list, tree}) {
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, page,
            [subkeys, userIDs, subkeyView, userIDView](const QModelIndex &current) {
                const auto key = current.data(Vemo::KeyRole).value<GpgME::Key>();
                subkeys->setKey(key);
                userIDs->setKey(key);
                for (QTreeView *detail : {subkeyView, userIDView}) {
                    for (int column = 0; column < detail->model()->columnCount(); ++column) {
                        detail->resizeColumnToContents(column);
                    }
                }
            });
    }

    auto splitter = new QSplitter(Qt::Vertical, page);
    splitter->addWidget(views);
    splitter->addWidget(details);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    for (KeyListSortFilterProxyModel *proxy : {listProxy, treeProxy}) {
        QObject::connect(search, &QLineEdit::textChanged, proxy, &KeyListSortFilterProxyModel::setFilterFixedString);
    }
    const auto applyFilter = [filters, listProxy, treeProxy] {
        const auto filter
            = filters->currentData(KeyFilterManager::FilterRole).value<std::shared_ptr<Vemo::KeyFilter>>();
        listProxy->setKeyFilter(filter);
        treeProxy->setKeyFilter(filter);
    };
    filters->setCurrentIndex(
        std::max(0, filters->findData(QStringLiteral("all-certificates"), KeyFilterManager::FilterIdRole)));
    QObject::connect(filters, &QComboBox::currentIndexChanged, page, applyFilter);
    applyFilter();
    // Show the details of the first key once the cache has listed.
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, list,
        [list] { list->setCurrentIndex(list->model()->index(0, 0)); });
    return page;
}

const bool keys = Gallery::addDemoPage(10, QStringLiteral("keys"), QStringLiteral("Keys"), keysPage);

} // namespace
