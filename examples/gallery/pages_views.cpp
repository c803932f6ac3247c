// Pages of the list views: a tree view over the flat key list model that keeps its column layout,
// and the item-based key list view with a column strategy of the application's own.

#include "gallery.h"

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/selection/keylistview.h>
#include <Vemo/widgets/treeview.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

using Vemo::AbstractKeyListModel;
using Vemo::KeyListView;

QWidget *treeViewPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(
        QStringLiteral("The flat key list model in a tree view that keeps its layout; right-click the header"), page));
    // The model is parented to the page, so it outlives the proxy and the view built over it.
    auto model = AbstractKeyListModel::createFlatKeyListModel(page);
    model->useKeyCache(true, Vemo::KeyList::AllCachedKeys);
    auto proxy = new Vemo::KeyListSortFilterProxyModel(page);
    proxy->setSourceModel(model);
    auto view = new Vemo::TreeView(page);
    view->setRootIsDecorated(false);
    view->setModel(proxy);
    view->setSortingEnabled(true);
    // The loop hides every column from ProtocolColumn up to ColumnCount, exclusive, except
    // KeyIDColumn. Columns numbered below ProtocolColumn keep their visibility.
    for (int column = AbstractKeyListModel::ProtocolColumn; column < AbstractKeyListModel::ColumnCount; ++column) {
        view->setColumnHidden(column, column != AbstractKeyListModel::KeyIDColumn);
    }
    // The layout is restored after the defaults are set, so a layout saved under this name
    // overrides them. In the reverse order the loop above would undo the restored layout.
    view->restoreColumnLayout(QStringLiteral("Gallery Tree View"));
    view->sortByColumn(AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    view->addAction(view->copyCellContentsAction());
    // ActionsContextMenu turns the view's own action list into its context menu, so the copy
    // action added above is offered there.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Column widths are fitted again whenever the model is reset, which is when its content is
    // replaced wholesale.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, &Vemo::TreeView::resizeToContentsLimited);
    layout->addWidget(view);
    return page;
}

// Name, e-mail and key ID of each key.
class NameColumns : public KeyListView::ColumnStrategy
{
public:
    QString title(int column) const override
    {
        // Columns past 2 get an empty title.
        switch (column) {
        case 0:
            return QStringLiteral("Name");
        case 1:
            return QStringLiteral("E-Mail");
        case 2:
            return QStringLiteral("Key ID");
        default:
            return QString();
        }
    }
    QString text(const GpgME::Key &key, int column) const override
    {
        // Any column other than 0 and 1, including columns past 2, shows the key ID.
        switch (column) {
        case 0:
            return Vemo::Formatting::prettyName(key);
        case 1:
            return Vemo::Formatting::prettyEMail(key);
        default:
            return Vemo::Formatting::prettyID(key.keyID());
        }
    }
    int width(int column, const QFontMetrics &metrics) const override
    {
        // Column 2 is as wide as a sample of four groups of four characters plus 16 pixels. Every
        // other column is a fixed 240.
        return column == 2 ? metrics.horizontalAdvance(QStringLiteral("DDDD DDDD DDDD DDDD")) + 16 : 240;
    }
    QString accessibleText(const GpgME::Key &key, int column) const override
    {
        // Only the key ID column gets accessible text. The other columns return an empty string.
        return column == 2 ? Vemo::Formatting::accessibleHexID(key.keyID()) : QString();
    }
};

QWidget *keyListViewPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("The key list view, certificates below their issuers"), page));
    auto view = new KeyListView(new NameColumns, nullptr, page);
    view->setHierarchical(true);
    view->setRootIsDecorated(true);
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(view);

    // The keys of the key cache once it has listed; the view inserts them together.
    const std::shared_ptr<const Vemo::KeyCache> cache = Vemo::KeyCache::instance();
    // The QPointer lets fill notice a destroyed view when it is called directly. The shared_ptr
    // capture keeps the cache alive as long as the lambda exists.
    const auto fill = [view = QPointer<KeyListView>(view), cache]() {
        if (!view) {
            return;
        }
        // The view is cleared first, so a repeated listing replaces the keys instead of adding
        // them a second time.
        view->clear();
        for (const GpgME::Key &key : cache->keys()) {
            view->slotAddKey(key);
        }
    };
    // If the cache had already listed before this page was built, its signal has passed, so the
    // view is filled now.
    if (cache->initialized()) {
        fill();
    }
    // With the view as context object, the connection ends when the view is destroyed.
    QObject::connect(cache.get(), &Vemo::KeyCache::keyListingDone, view, fill);
    return page;
}

// Both pages are registered while this file's statics are initialised.
const bool treeView = Gallery::addPage(QStringLiteral("views-tree-view"), treeViewPage);
const bool keyListView = Gallery::addPage(QStringLiteral("views-key-list-view"), keyListViewPage);

} // namespace
