/*
 * Builds a key list view, a flat or issuer-tree model fed from the key cache, under a sortable
 * filter proxy that the caller also receives through proxy for searching.
 */
#include "keyviews.h"

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <QHeaderView>
#include <QTreeView>

namespace Gallery {

QTreeView *newKeyView(QWidget *parent, Vemo::KeyListSortFilterProxyModel **proxy, KeyTree tree)
{
    using Vemo::AbstractKeyListModel;
    auto model = tree == KeyTree::Flat ? AbstractKeyListModel::createFlatKeyListModel(parent)
                                       : AbstractKeyListModel::createHierarchicalKeyListModel(parent);
    model->useKeyCache(true, Vemo::KeyList::IncludeGroups);
    auto sorted = new Vemo::KeyListSortFilterProxyModel(parent);
    sorted->setSourceModel(model);
    auto view = new QTreeView(parent);
    // Expand arrows appear only for the issuer tree, the one model that nests rows.
    view->setRootIsDecorated(tree == KeyTree::Issuers);
    view->setModel(sorted);
    view->setSortingEnabled(true);
    // Columns up to ValidUntilColumn stay visible; of the later ones, only the fingerprint column
    // is shown.
    for (int column = AbstractKeyListModel::ValidUntilColumn + 1; column < AbstractKeyListModel::ColumnCount;
        ++column) {
        view->setColumnHidden(column, column != AbstractKeyListModel::FingerprintColumn);
    }
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    *proxy = sorted;
    return view;
}

} // namespace Gallery
