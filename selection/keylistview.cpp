#include <Vemo/selection/keylistview.h>

#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int batchDelayMs = 500;

bool isKeyItem(const QTreeWidgetItem *item)
{
    return item && item->type() == Vemo::KeyListViewItem::RTTI;
}

// A null item or a key item, as the signals hand it on; nullopt for a row of another type.
std::optional<Vemo::KeyListViewItem *> forwardable(QTreeWidgetItem *item)
{
    if (!item) {
        return nullptr;
    }
    if (isKeyItem(item)) {
        return static_cast<Vemo::KeyListViewItem *>(item);
    }
    return std::nullopt;
}

// Calls f for the rows first to last of parent and every item below them. Only the tree item's
// own parts are touched: a row announced as removed may be a key row half way through deletion.
template<typename F>
void forEachItemOfRows(QTreeWidgetItem *parent, int first, int last, F f)
{
    std::vector<QTreeWidgetItem *> pending;
    for (int row = first; parent && row <= last; ++row) {
        pending.push_back(parent->child(row));
    }
    while (!pending.empty()) {
        QTreeWidgetItem *item = pending.back();
        pending.pop_back();
        if (!item) {
            continue;
        }
        f(item);
        for (int i = 0; i < item->childCount(); ++i) {
            pending.push_back(item->child(i));
        }
    }
}

QByteArray fingerprintOf(const GpgME::Key &key)
{
    return QByteArray(key.primaryFingerprint());
}

// A cell's brush after the display strategy has had its say. An unset brush shows the palette's
// colour, and the strategy is given that colour; when it keeps it, the brush stays unset, so the
// cell goes on following the palette.
template<typename Strategy>
QVariant brushData(const QBrush &current, const QColor &unsetColour, Strategy strategy)
{
    const bool unset = current.style() == Qt::NoBrush;
    const QColor shown = unset ? unsetColour : current.color();
    const QColor wanted = strategy(shown);
    if (!wanted.isValid() || (unset && wanted == shown)) {
        return QVariant();
    }
    return QBrush(wanted);
}

} // namespace

namespace Vemo {

class KeyListView::Private
{
public:
    std::unique_ptr<const ColumnStrategy> columnStrategy;
    std::unique_ptr<const DisplayStrategy> displayStrategy;
    bool hierarchical = false;
    std::vector<GpgME::Key> keyBuffer;
    QTimer *updateTimer = nullptr;
    // Every row shown for a fingerprint, in the order they were registered; the first is the
    // registered one. Keeping all of them lets a second row take over when the first is deleted.
    std::map<QByteArray, std::vector<KeyListViewItem *>> itemMap;
    // The fingerprint each registered row is filed under, so that a row can leave the register
    // without being read: when the tree announces its removal, a deleted row is half destroyed.
    QHash<const QTreeWidgetItem *, QByteArray> registeredAs;
    // Set while the view moves rows within itself, which keeps their places in the register.
    bool movingRows = false;

    void forget(const QTreeWidgetItem *item);
    void clearRegister();
};

void KeyListView::Private::forget(const QTreeWidgetItem *item)
{
    const auto filed = registeredAs.constFind(item);
    if (filed == registeredAs.constEnd()) {
        return;
    }
    const auto it = itemMap.find(*filed);
    registeredAs.erase(filed);
    if (it == itemMap.end()) {
        return;
    }
    std::vector<KeyListViewItem *> &items = it->second;
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    if (items.empty()) {
        itemMap.erase(it);
    }
}

void KeyListView::Private::clearRegister()
{
    itemMap.clear();
    registeredAs.clear();
}

// ----- ColumnStrategy and DisplayStrategy -----

KeyListView::ColumnStrategy::~ColumnStrategy() = default;

int KeyListView::ColumnStrategy::width(int column, const QFontMetrics &metrics) const
{
    return metrics.horizontalAdvance(title(column)) * 2;
}

QHeaderView::ResizeMode KeyListView::ColumnStrategy::resizeMode(int) const
{
    return QHeaderView::Interactive;
}

QString KeyListView::ColumnStrategy::toolTip(const GpgME::Key &key, int column) const
{
    return text(key, column);
}

QIcon KeyListView::ColumnStrategy::icon(const GpgME::Key &, int) const
{
    return QIcon();
}

int KeyListView::ColumnStrategy::compare(const GpgME::Key &left, const GpgME::Key &right, int column) const
{
    return QString::localeAwareCompare(text(left, column), text(right, column));
}

KeyListView::DisplayStrategy::~DisplayStrategy() = default;

QFont KeyListView::DisplayStrategy::keyFont(const GpgME::Key &, const QFont &font) const
{
    return font;
}

QColor KeyListView::DisplayStrategy::keyForeground(const GpgME::Key &, const QColor &colour) const
{
    return colour;
}

QColor KeyListView::DisplayStrategy::keyBackground(const GpgME::Key &, const QColor &colour) const
{
    return colour;
}

// ----- KeyListView -----

KeyListView::KeyListView(const ColumnStrategy *columnStrategy, const DisplayStrategy *displayStrategy, QWidget *parent,
    Qt::WindowFlags flags)
    : TreeWidget(parent), d(std::make_unique<Private>())
{
    d->columnStrategy.reset(columnStrategy);
    d->displayStrategy.reset(displayStrategy);
    d->updateTimer = new QTimer(this);
    d->updateTimer->setSingleShot(true);
    connect(d->updateTimer, &QTimer::timeout, this, &KeyListView::slotUpdateTimeout);
    // The register follows the tree: rows leave it however they leave the view (taken by any of
    // the tree widget's calls, deleted, removed through the model) and join it again when they
    // come back. Neither take nor insertion can be overridden, so the model's announcements are
    // what the register listens to. The tree widget's own clear() deletes the rows after taking
    // them off the view, so they cannot leave the register themselves.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this]() { d->clearRegister(); });
    const auto parentItem
        = [this](const QModelIndex &parent) { return parent.isValid() ? itemFromIndex(parent) : invisibleRootItem(); };
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this, parentItem](const QModelIndex &parent, int first, int last) {
            if (!d->movingRows) {
                forEachItemOfRows(parentItem(parent), first, last, [this](QTreeWidgetItem *item) { d->forget(item); });
            }
        });
    connect(model(), &QAbstractItemModel::rowsInserted, this,
        [this, parentItem](const QModelIndex &parent, int first, int last) {
            if (!d->movingRows) {
                forEachItemOfRows(parentItem(parent), first, last, [this](QTreeWidgetItem *item) {
                    if (isKeyItem(item)) {
                        registerItem(static_cast<KeyListViewItem *>(item));
                    }
                });
            }
        });

    setWindowFlags(flags);
    setContextMenuPolicy(Qt::CustomContextMenu);

    if (!columnStrategy) {
        qCWarning(vemoUiLogCategory) << "Vemo::KeyListView: need a column strategy to work with!";
        // Not even the tree widget's default column: nothing could fill it.
        setColumnCount(0);
        return;
    }

    QStringList titles;
    for (QString title = columnStrategy->title(0); !title.isEmpty();
        title = columnStrategy->title(int(titles.size()))) {
        titles << title;
    }
    setColumnCount(int(titles.size()));
    setHeaderLabels(titles);
    const QFontMetrics metrics = fontMetrics();
    for (int column = 0; column < titles.size(); ++column) {
        header()->resizeSection(column, columnStrategy->width(column, metrics));
        header()->setSectionResizeMode(column, columnStrategy->resizeMode(column));
    }

    setAllColumnsShowFocus(false);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &KeyListView::slotEmitDoubleClicked);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &KeyListView::slotEmitSelectionChanged);
    connect(this, &QWidget::customContextMenuRequested, this, &KeyListView::slotEmitContextMenu);
    // The items carry their own tool tips.
    setToolTip(QString());
    viewport()->setToolTip(QString());
}

KeyListView::~KeyListView()
{
    d->updateTimer->stop();
    // The items deregister themselves while the view is still whole.
    clear();
    // The base class empties its model again once the register is gone.
    disconnect(model(), nullptr, this, nullptr);
}

const KeyListView::ColumnStrategy *KeyListView::columnStrategy() const
{
    return d->columnStrategy.get();
}

const KeyListView::DisplayStrategy *KeyListView::displayStrategy() const
{
    return d->displayStrategy.get();
}

void KeyListView::clear()
{
    d->updateTimer->stop();
    d->keyBuffer.clear();
    while (QTreeWidgetItem *item = topLevelItem(0)) {
        delete item;
    }
    QTreeWidget::clear();
}

void KeyListView::slotAddKey(const GpgME::Key &key)
{
    if (key.isNull()) {
        return;
    }
    d->keyBuffer.push_back(key);
    // Not restarted by later keys: a burst is shown 500 ms after its first key, however long it is.
    if (!d->updateTimer->isActive()) {
        d->updateTimer->start(batchDelayMs);
    }
}

void KeyListView::slotUpdateTimeout()
{
    if (d->keyBuffer.empty()) {
        return;
    }
    std::vector<GpgME::Key> keys;
    keys.swap(d->keyBuffer);

    const bool wasUpdatesEnabled = viewport()->updatesEnabled();
    if (wasUpdatesEnabled) {
        viewport()->setUpdatesEnabled(false);
    }
    qCDebug(vemoUiLogCategory) << "Vemo::KeyListView::slotUpdateTimeout(): processing" << keys.size()
                               << "items en block";
    if (d->hierarchical) {
        for (const GpgME::Key &key : keys) {
            doHierarchicalInsert(key);
        }
        gatherScattered();
    } else {
        for (const GpgME::Key &key : keys) {
            new KeyListViewItem(this, key);
        }
    }
    if (wasUpdatesEnabled) {
        viewport()->setUpdatesEnabled(true);
    }
}

void KeyListView::slotRefreshKey(const GpgME::Key &key)
{
    const QByteArray fingerprint = fingerprintOf(key);
    if (fingerprint.isEmpty()) {
        return;
    }
    if (KeyListViewItem *item = itemByFingerprint(fingerprint)) {
        item->setKey(key);
    } else {
        slotAddKey(key);
    }
}

void KeyListView::setHierarchical(bool hierarchical)
{
    if (hierarchical == d->hierarchical) {
        return;
    }
    d->hierarchical = hierarchical;
    if (hierarchical) {
        gatherScattered();
    } else {
        scatterGathered(firstChild());
    }
}

void KeyListView::doHierarchicalInsert(const GpgME::Key &key)
{
    if (fingerprintOf(key).isEmpty()) {
        return;
    }
    KeyListViewItem *issuer = key.isRoot() ? nullptr : itemByFingerprint(QByteArray(key.chainID()));
    KeyListViewItem *item = nullptr;
    if (issuer) {
        item = new KeyListViewItem(issuer, key);
        issuer->setExpanded(true);
    } else {
        item = new KeyListViewItem(this, key);
    }
    registerItem(item);
}

void KeyListView::gatherScattered()
{
    KeyListViewItem *item = firstChild();
    while (item) {
        KeyListViewItem *next = item->nextSibling();
        const GpgME::Key &key = item->key();
        KeyListViewItem *issuer = key.isRoot() ? nullptr : itemByFingerprint(QByteArray(key.chainID()));
        // Certificates that issue each other (or themselves) must not be hung below one another:
        // the rows would leave the tree altogether.
        bool loop = false;
        for (const QTreeWidgetItem *ancestor = issuer; ancestor && !loop; ancestor = ancestor->parent()) {
            loop = ancestor == item;
        }
        if (issuer && !loop) {
            // Moved within the view, the row keeps its place in the register.
            const QScopedValueRollback moving(d->movingRows, true);
            takeTopLevelItem(indexOfTopLevelItem(item));
            issuer->addChild(item);
            issuer->setExpanded(true);
        }
        item = next;
    }
}

void KeyListView::scatterGathered(KeyListViewItem *first)
{
    // Every row below the top level moves to the top level, its children before it. The siblings
    // are collected first: moving rows changes who follows whom. Moved rows join the register
    // again as they come back, so refreshing a key still finds its row.
    QList<KeyListViewItem *> siblings;
    for (KeyListViewItem *item = first; item; item = item->nextSibling()) {
        siblings << item;
    }
    for (KeyListViewItem *item : std::as_const(siblings)) {
        if (isKeyItem(item->child(0))) {
            scatterGathered(static_cast<KeyListViewItem *>(item->child(0)));
        }
        if (auto *parent = static_cast<KeyListViewItem *>(item->parent())) {
            parent->takeItem(item);
            addTopLevelItem(item);
        }
    }
}

void KeyListView::registerItem(KeyListViewItem *item)
{
    // A row outside the view would stay in the register when it is deleted.
    if (!item || item->treeWidget() != this) {
        return;
    }
    const QByteArray fingerprint = fingerprintOf(item->key());
    if (fingerprint.isEmpty()) {
        return;
    }
    const auto filed = d->registeredAs.constFind(item);
    if (filed != d->registeredAs.constEnd()) {
        if (*filed == fingerprint) {
            return;
        }
        d->forget(item);
    }
    d->itemMap[fingerprint].push_back(item);
    d->registeredAs.insert(item, fingerprint);
}

void KeyListView::deregisterItem(const KeyListViewItem *item)
{
    if (!item) {
        return;
    }
    const auto it = d->itemMap.find(fingerprintOf(item->key()));
    if (it != d->itemMap.end() && it->second.front() != item) {
        const char *registeredFingerprint = it->second.front()->key().primaryFingerprint();
        qCWarning(vemoUiLogCategory).noquote() << "deregisterItem:"
                                               << "item      " << item->key().primaryFingerprint() << "it->second"
                                               << (registeredFingerprint ? registeredFingerprint : "is null");
    }
    d->forget(item);
}

KeyListViewItem *KeyListView::itemByFingerprint(const QByteArray &fingerprint) const
{
    if (fingerprint.isEmpty()) {
        return nullptr;
    }
    const auto it = d->itemMap.find(fingerprint);
    return it == d->itemMap.end() ? nullptr : it->second.front();
}

QTreeWidgetItem *KeyListView::takeItem(QTreeWidgetItem *item)
{
    const int index = indexOfTopLevelItem(item);
    if (index < 0) {
        return nullptr;
    }
    if (isKeyItem(item)) {
        deregisterItem(static_cast<KeyListViewItem *>(item));
    }
    return takeTopLevelItem(index);
}

KeyListViewItem *KeyListView::firstChild() const
{
    return static_cast<KeyListViewItem *>(topLevelItem(0));
}

QList<KeyListViewItem *> KeyListView::selectedItems() const
{
    QList<KeyListViewItem *> result;
    const QList<QTreeWidgetItem *> selected = QTreeWidget::selectedItems();
    for (QTreeWidgetItem *item : selected) {
        if (isKeyItem(item)) {
            result << static_cast<KeyListViewItem *>(item);
        }
    }
    return result;
}

KeyListViewItem *KeyListView::selectedItem() const
{
    const QList<KeyListViewItem *> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

bool KeyListView::isMultiSelection() const
{
    return selectionMode() == ExtendedSelection || selectionMode() == MultiSelection;
}

void KeyListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (KeyListViewItem *item = selectedItem()) {
            Q_EMIT returnPressed(item);
        }
    }
    // This list has no Copy key of its own: every key goes to the plain tree view.
    QTreeView::keyPressEvent(event);
}

void KeyListView::slotEmitDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (const auto keyItem = forwardable(item)) {
        Q_EMIT doubleClicked(*keyItem, column);
    }
}

void KeyListView::slotEmitReturnPressed(QTreeWidgetItem *item)
{
    if (const auto keyItem = forwardable(item)) {
        Q_EMIT returnPressed(*keyItem);
    }
}

void KeyListView::slotEmitSelectionChanged()
{
    Q_EMIT selectionChanged(selectedItem());
}

void KeyListView::slotEmitContextMenu(const QPoint &pos)
{
    if (const auto keyItem = forwardable(itemAt(pos))) {
        Q_EMIT contextMenu(*keyItem, viewport()->mapToGlobal(pos));
    }
}

// ----- KeyListViewItem -----

// The rows are put into the tree only once they are whole: the view reads every row that joins it.
KeyListViewItem::KeyListViewItem(KeyListView *parent, const GpgME::Key &key) : QTreeWidgetItem(RTTI)
{
    if (parent) {
        parent->addTopLevelItem(this);
    }
    setKey(key);
}

KeyListViewItem::KeyListViewItem(KeyListView *parent, KeyListViewItem *after, const GpgME::Key &key)
    : QTreeWidgetItem(RTTI)
{
    if (parent) {
        parent->insertTopLevelItem(parent->indexOfTopLevelItem(after) + 1, this);
    }
    setKey(key);
}

KeyListViewItem::KeyListViewItem(KeyListViewItem *parent, const GpgME::Key &key) : QTreeWidgetItem(RTTI)
{
    if (parent) {
        parent->addChild(this);
    }
    setKey(key);
}

KeyListViewItem::KeyListViewItem(KeyListViewItem *parent, KeyListViewItem *after, const GpgME::Key &key)
    : QTreeWidgetItem(RTTI)
{
    if (parent) {
        parent->insertChild(parent->indexOfChild(after) + 1, this);
    }
    setKey(key);
}

KeyListViewItem::~KeyListViewItem()
{
    KeyListView *view = listView();
    if (!view) {
        // Taken off the view (or deleted by the view's model, which detaches only this row): the
        // rows below are detached first, so that their deletion is not announced to a model they
        // have left.
        qDeleteAll(takeChildren());
        return;
    }
    while (QTreeWidgetItem *item = child(0)) {
        delete item;
    }
    view->deregisterItem(this);
}

KeyListView *KeyListViewItem::listView() const
{
    return qobject_cast<KeyListView *>(treeWidget());
}

KeyListViewItem *KeyListViewItem::nextSibling() const
{
    if (QTreeWidgetItem *parentItem = parent()) {
        return static_cast<KeyListViewItem *>(
            parentItem->child(parentItem->indexOfChild(const_cast<KeyListViewItem *>(this)) + 1));
    }
    const QTreeWidget *view = treeWidget();
    if (!view) {
        return nullptr;
    }
    return static_cast<KeyListViewItem *>(
        view->topLevelItem(view->indexOfTopLevelItem(const_cast<KeyListViewItem *>(this)) + 1));
}

KeyListViewItem *KeyListViewItem::takeItem(KeyListViewItem *child)
{
    const int index = indexOfChild(child);
    if (index < 0) {
        return nullptr;
    }
    if (KeyListView *view = listView(); view && isKeyItem(child)) {
        view->deregisterItem(child);
    }
    return static_cast<KeyListViewItem *>(takeChild(index));
}

void KeyListViewItem::setKey(const GpgME::Key &key)
{
    KeyListView *view = listView();
    // A refreshed row keeps its place in the register: only a change of fingerprint moves it.
    const bool sameFingerprint = fingerprintOf(m_key) == fingerprintOf(key);
    if (view && !sameFingerprint) {
        view->deregisterItem(this);
    }
    m_key = key;
    if (!view) {
        return;
    }
    view->registerItem(this);

    const KeyListView::ColumnStrategy *columns = view->columnStrategy();
    if (!columns) {
        return;
    }
    const KeyListView::DisplayStrategy *display = view->displayStrategy();
    const QPalette palette = view->palette();
    for (int column = 0; column < view->columnCount(); ++column) {
        setData(column, Qt::DisplayRole, columns->text(key, column));
        const QString accessible = columns->accessibleText(key, column);
        if (!accessible.isEmpty()) {
            setData(column, Qt::AccessibleTextRole, accessible);
        }
        setData(column, Qt::ToolTipRole, columns->toolTip(key, column));
        const QIcon icon = columns->icon(key, column);
        if (!icon.isNull()) {
            setData(column, Qt::DecorationRole, icon);
        }
        if (display) {
            setData(column, Qt::ForegroundRole,
                brushData(foreground(column), palette.color(QPalette::Text),
                    [&](const QColor &colour) { return display->keyForeground(key, colour); }));
            setData(column, Qt::BackgroundRole,
                brushData(background(column), palette.color(QPalette::Base),
                    [&](const QColor &colour) { return display->keyBackground(key, colour); }));
            setData(column, Qt::FontRole, display->keyFont(key, font(column)));
        }
    }
}

bool KeyListViewItem::operator<(const QTreeWidgetItem &other) const
{
    const KeyListView *view = listView();
    if (!isKeyItem(&other) || !view || !view->columnStrategy()) {
        return QTreeWidgetItem::operator<(other);
    }
    const auto &otherItem = static_cast<const KeyListViewItem &>(other);
    return view->columnStrategy()->compare(m_key, otherItem.key(), view->sortColumn()) < 0;
}

QString KeyListViewItem::toolTip(int column) const
{
    const KeyListView *view = listView();
    if (!view || !view->columnStrategy()) {
        return QString();
    }
    return view->columnStrategy()->toolTip(m_key, column);
}

} // namespace Vemo
