// Pages of the key list models: the flat model of the key cache in a view, sorted, searched and
// filtered by a built-in key filter.

#include "gallery.h"
#include "keyviews.h"

#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using Vemo::AbstractKeyListModel;
using Vemo::KeyListSortFilterProxyModel;

// The page is a vertical stack of a label and a key view, sorted by the expiry column.
QWidget *sortedPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(QStringLiteral("All keys of the key cache, sorted by expiry date (never expiring first)"), page));
    // newKeyView hands back its proxy through this pointer. This page sorts through the view alone
    // and never reads it.
    KeyListSortFilterProxyModel *proxy = nullptr;
    QTreeView *view = Gallery::newKeyView(page, &proxy);
    view->sortByColumn(AbstractKeyListModel::ValidUntilColumn, Qt::AscendingOrder);
    layout->addWidget(view);
    return page;
}

QWidget *searchedPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    auto search = new QLineEdit(QStringLiteral("example.net"), page);
    search->setPlaceholderText(QStringLiteral("Search by name, address, fingerprint or key ID"));
    layout->addWidget(search);
    KeyListSortFilterProxyModel *proxy = nullptr;
    QTreeView *view = Gallery::newKeyView(page, &proxy);
    view->sortByColumn(AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    // The filter is applied once by hand because textChanged fires only on later edits. That way
    // the preset text filters the list from the first showing.
    proxy->setFilterFixedString(search->text());
    // Each edit replaces the whole filter string. A fixed string is matched literally, so a '.' in
    // an address is not taken as a pattern.
    QObject::connect(search, &QLineEdit::textChanged, proxy, &KeyListSortFilterProxyModel::setFilterFixedString);
    layout->addWidget(view);
    return page;
}

QWidget *filteredPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Only your own keys (the built-in filter \"My Own\")"), page));
    KeyListSortFilterProxyModel *proxy = nullptr;
    QTreeView *view = Gallery::newKeyView(page, &proxy);
    view->sortByColumn(AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    // The filter is fetched by its ID from the manager's shared instance. The page shows whichever
    // filter is loaded under that ID when the page is built.
    proxy->setKeyFilter(Vemo::KeyFilterManager::instance()->keyFilterByID(QStringLiteral("my-certificates")));
    layout->addWidget(view);
    return page;
}

// Registration runs while this file's statics are initialised: each factory is handed to the
// gallery under its name. The bool results only give the calls a place to run.
const bool sorted = Gallery::addPage(QStringLiteral("models-sorted"), sortedPage);
const bool searched = Gallery::addPage(QStringLiteral("models-searched"), searchedPage);
const bool filtered = Gallery::addPage(QStringLiteral("models-filtered"), filteredPage);

} // namespace
