// The demo's key manager: the key cache's keys in a list, searched and filtered the way a
// certificate manager does it. The model follows the key cache, and the cache follows the
// engine's files, so a key imported from a terminal shows up by itself.

#include "gallery.h"

#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermodel.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Vemo::AbstractKeyListModel;
using Vemo::KeyFilterManager;
using Vemo::KeyListSortFilterProxyModel;

void showMainColumns(QTreeView *view)
{
    for (int column = AbstractKeyListModel::ValidUntilColumn + 1; column < AbstractKeyListModel::ColumnCount;
         ++column) {
        view->setColumnHidden(column, column != AbstractKeyListModel::FingerprintColumn);
    }
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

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

    auto model = AbstractKeyListModel::createFlatKeyListModel(page);
    model->useKeyCache(true, Vemo::KeyList::IncludeGroups);
    auto proxy = new KeyListSortFilterProxyModel(page);
    proxy->setSourceModel(model);
    auto list = new QTreeView(page);
    list->setRootIsDecorated(false);
    list->setModel(proxy);
    list->setSortingEnabled(true);
    list->sortByColumn(AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    showMainColumns(list);
    layout->addWidget(list, 1);

    QObject::connect(search, &QLineEdit::textChanged, proxy, &KeyListSortFilterProxyModel::setFilterFixedString);
    const auto applyFilter = [filters, proxy] {
        proxy->setKeyFilter(
            filters->currentData(KeyFilterManager::FilterRole).value<std::shared_ptr<Vemo::KeyFilter>>());
    };
    filters->setCurrentIndex(
        std::max(0, filters->findData(QStringLiteral("all-certificates"), KeyFilterManager::FilterIdRole)));
    QObject::connect(filters, &QComboBox::currentIndexChanged, page, applyFilter);
    applyFilter();
    return page;
}

const bool keys = Gallery::addDemoPage(10, QStringLiteral("keys"), QStringLiteral("Keys"), keysPage);

} // namespace
