#include "keyviews.h"

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <QHeaderView>
#include <QTreeView>

namespace Gallery {

QTreeView *newKeyView(QWidget *parent, Vemo::KeyListSortFilterProxyModel **proxy)
{
    using Vemo::AbstractKeyListModel;
    auto model = AbstractKeyListModel::createFlatKeyListModel(parent);
    model->useKeyCache(true, Vemo::KeyList::IncludeGroups);
    auto sorted = new Vemo::KeyListSortFilterProxyModel(parent);
    sorted->setSourceModel(model);
    auto view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setModel(sorted);
    view->setSortingEnabled(true);
    for (int column = AbstractKeyListModel::ValidUntilColumn + 1; column < AbstractKeyListModel::ColumnCount;
         ++column) {
        view->setColumnHidden(column, column != AbstractKeyListModel::FingerprintColumn);
    }
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    *proxy = sorted;
    return view;
}

} // namespace Gallery
