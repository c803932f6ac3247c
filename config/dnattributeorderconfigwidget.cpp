/*
 * Edits the order of DN attributes with two lists: available attributes on the left and the
 * current order on the right, plus a placeholder item "_X_" standing for all other attributes.
 * After construction and after each public call, the placeholder stands in exactly one of the two
 * lists. Add and Remove move the selected item between the lists, and four buttons move it within
 * the current list; each move updates the buttons and emits changed(). setAttributeOrder()
 * rebuilds both lists from an order and DNAttributes::names(), and attributeOrder() reads column 0
 * of the current list back. Private owns the placeholder and takes it out of a list before that
 * list is cleared, so it survives.
 */
#include <Vemo/config/dnattributeorderconfigwidget.h>

#include <Vemo/keycache/dnattributes.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Vemo;

namespace {

// Stored in column 0, so attributeOrder() returns this string for it; setAttributeOrder()
// upper-cases entries before comparing, so "_x_" matches too.
const QString placeholderName = QStringLiteral("_X_");

// Reads the current item out again when the list gains focus, so that assistive technology
// announces it.
class TreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QTreeWidget::focusInEvent(event);
        // Deferred to the event loop, so it runs after the base focus handling; passing an invalid
        // previous index makes it a fresh change of the current item.
        QTimer::singleShot(0, this, [this]() {
            if (currentIndex().isValid()) {
                currentChanged(currentIndex(), QModelIndex());
            }
        });
    }
};

// The enum values index both buttons and buttonTable(), the loop from TopButton to BottomButton
// needs those four to be contiguous, and ButtonCount sizes the arrays.
enum Button {
    AddButton,
    RemoveButton,
    TopButton,
    UpButton,
    DownButton,
    BottomButton,
    ButtonCount,
};

// One row of button setup; slot is the member connected to clicked, and autoRepeat lets a held
// button repeat.
struct ButtonInfo
{
    QString icon;
    QString accessibleName;
    QString toolTip;
    void (DNAttributeOrderConfigWidget::*slot)();
    bool autoRepeat;
};

// Column 0 holds the name, which is what attributeOrder() returns; column 1 holds the label from
// DNAttributes.
QTreeWidgetItem *attributeItem(const QString &name)
{
    const QString label = DNAttributes::nameToLabel(name);
    auto item = new QTreeWidgetItem({name, label});
    item->setData(0, Qt::AccessibleTextRole, label + QLatin1String(", ") + name);
    return item;
}

// The neighbour that takes over the selection when item leaves its list: below, else above.
QTreeWidgetItem *neighbourOf(QTreeWidget *list, QTreeWidgetItem *item)
{
    // Called while item is still in the list. Example: row 2 of 4 gives row 3, row 3 of 4 gives
    // row 2, and a sole item at row 0 gives nullptr.
    const int row = list->indexOfTopLevelItem(item);
    if (QTreeWidgetItem *below = list->topLevelItem(row + 1)) {
        return below;
    }
    return row > 0 ? list->topLevelItem(row - 1) : nullptr;
}

QTreeWidgetItem *firstSelected(QTreeWidget *list)
{
    // Single selection, so this is the one selected item or nullptr.
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

} // namespace

class DNAttributeOrderConfigWidget::Private
{
public:
    explicit Private(DNAttributeOrderConfigWidget *qq) : q(qq) { }
    ~Private()
    {
        // Owned by a list while it stands in one.
        if (!placeholder->treeWidget()) {
            delete placeholder;
        }
    }

    // Made for each widget, in the language of the moment.
    static std::array<ButtonInfo, ButtonCount> buttonTable();

    // Moves the current list's selected item to the row that target gives for its row and the
    // list's size; nothing happens when it is there already.
    void moveCurrentItem(int (*target)(int row, int count));

    DNAttributeOrderConfigWidget *const q;
    TreeWidget *availableList = nullptr;
    TreeWidget *currentList = nullptr;
    // Null until the constructor fills each slot.
    std::array<QToolButton *, ButtonCount> buttons {};
    QTreeWidgetItem *placeholder = nullptr;
};

// The entries follow the Button order: the first two move items between the lists, the last four
// move within the current list, and only Up and Down auto-repeat.
std::array<ButtonInfo, ButtonCount> DNAttributeOrderConfigWidget::Private::buttonTable()
{
    return {{
        {QStringLiteral("go-next"), tvi18n("Add"), tvi18n("Add to current attribute order"),
            &DNAttributeOrderConfigWidget::slotRightButtonClicked, false},
        {QStringLiteral("go-previous"), tvi18n("Remove"), tvi18n("Remove from current attribute order"),
            &DNAttributeOrderConfigWidget::slotLeftButtonClicked, false},
        {QStringLiteral("go-top"), tvi18n("Move to Top"), tvi18n("Move to top"),
            &DNAttributeOrderConfigWidget::slotDoubleUpButtonClicked, false},
        {QStringLiteral("go-up"), tvi18n("Move Up"), tvi18n("Move one up"),
            &DNAttributeOrderConfigWidget::slotUpButtonClicked, true},
        {QStringLiteral("go-down"), tvi18n("Move Down"), tvi18n("Move one down"),
            &DNAttributeOrderConfigWidget::slotDownButtonClicked, true},
        {QStringLiteral("go-bottom"), tvi18n("Move to Bottom"), tvi18n("Move to bottom"),
            &DNAttributeOrderConfigWidget::slotDoubleDownButtonClicked, false},
    }};
}

DNAttributeOrderConfigWidget::DNAttributeOrderConfigWidget(QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f), d(new Private(this))
{
    // Columns 0 and 2 hold the lists and take the spare width; column 1 holds Add and Remove, and
    // column 3 holds the move buttons.
    auto grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    d->availableList = new TreeWidget(this);
    d->availableList->setAccessibleName(tvi18n("available attributes"));
    d->currentList = new TreeWidget(this);
    d->currentList->setAccessibleName(tvi18n("current attribute order"));

    auto availableLabel = new QLabel(tvi18n("Available attributes:"), this);
    availableLabel->setBuddy(d->availableList);
    auto currentLabel = new QLabel(tvi18n("Current attribute order:"), this);
    currentLabel->setBuddy(d->currentList);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(currentLabel, 0, 2);

    const auto table = Private::buttonTable();
    for (int i = 0; i < ButtonCount; ++i) {
        auto button = new QToolButton(this);
        button->setIcon(tvThemeIcon(table[i].icon));
        button->setAccessibleName(table[i].accessibleName);
        button->setToolTip(table[i].toolTip);
        button->setAutoRepeat(table[i].autoRepeat);
        // Disabled until a selection handler enables the buttons that apply.
        button->setEnabled(false);
        // Qt lets clicked(bool) drive a slot without arguments; the extra argument is dropped.
        connect(button, &QToolButton::clicked, this, table[i].slot);
        d->buttons[i] = button;
    }

    auto betweenLists = new QVBoxLayout;
    betweenLists->addStretch();
    betweenLists->addWidget(d->buttons[AddButton]);
    betweenLists->addWidget(d->buttons[RemoveButton]);
    betweenLists->addStretch();
    auto besideCurrent = new QVBoxLayout;
    besideCurrent->addStretch();
    for (int i = TopButton; i <= BottomButton; ++i) {
        besideCurrent->addWidget(d->buttons[i]);
    }
    besideCurrent->addStretch();
    grid->addWidget(d->availableList, 1, 0);
    grid->addLayout(betweenLists, 1, 1);
    grid->addWidget(d->currentList, 1, 2);
    grid->addLayout(besideCurrent, 1, 3);

    for (QTreeWidget *list :
        {static_cast<QTreeWidget *>(d->availableList), static_cast<QTreeWidget *>(d->currentList)}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setAllColumnsShowFocus(true);
        list->header()->setStretchLastSection(true);
        list->setHeaderLabels({QString(), tvi18n("Description")});
    }

    // Created without a parent list and owned by Private; it is appended after sorting, so it
    // stands last.
    d->placeholder = new QTreeWidgetItem({placeholderName, tvi18n("All others")});
    d->placeholder->setData(0, Qt::AccessibleTextRole, tvi18n("All others"));
    d->availableList->sortItems(0, Qt::AscendingOrder);
    d->availableList->addTopLevelItem(d->placeholder);

    connect(d->availableList, &QTreeWidget::itemSelectionChanged, this,
        &DNAttributeOrderConfigWidget::slotAvailableSelectionChanged);
    connect(d->currentList, &QTreeWidget::itemSelectionChanged, this,
        &DNAttributeOrderConfigWidget::slotCurrentOrderSelectionChanged);
}

DNAttributeOrderConfigWidget::~DNAttributeOrderConfigWidget() = default;

// Only detaches the item, and does nothing when it stands in no list; clear() would otherwise
// delete it.
void DNAttributeOrderConfigWidget::takePlaceHolderItem()
{
    if (QTreeWidget *list = d->placeholder->treeWidget()) {
        list->takeTopLevelItem(list->indexOfTopLevelItem(d->placeholder));
    }
}

// Example: {"cn", "o", "_X_"} gives CN, O and the placeholder in the current list, and every name
// from DNAttributes::names() except CN and O in the available list. A name given twice yields two
// items, while a repeated placeholder ends at its last position.
void DNAttributeOrderConfigWidget::setAttributeOrder(const QStringList &order)
{
    takePlaceHolderItem();
    d->availableList->clear();
    d->currentList->clear();

    QStringList named;
    for (const QString &entry : order) {
        const QString name = entry.toUpper();
        named.push_back(name);
        if (name == placeholderName) {
            takePlaceHolderItem();
            d->currentList->addTopLevelItem(d->placeholder);
        } else {
            d->currentList->addTopLevelItem(attributeItem(name));
        }
    }
    // On an empty order, topLevelItem(0) is null and no item is made current.
    d->currentList->setCurrentItem(d->currentList->topLevelItem(0));

    for (const QString &name : DNAttributes::names()) {
        if (!named.contains(name, Qt::CaseInsensitive)) {
            d->availableList->addTopLevelItem(attributeItem(name));
        }
    }
    // The placeholder goes to the available list, appended last, only when the order did not name
    // it.
    if (!d->placeholder->treeWidget()) {
        d->availableList->addTopLevelItem(d->placeholder);
    }
    d->availableList->setCurrentItem(d->availableList->topLevelItem(0));
}

// Names come out upper-cased, as setAttributeOrder() stored them, and the placeholder as "_X_".
QStringList DNAttributeOrderConfigWidget::attributeOrder() const
{
    QStringList order;
    for (int row = 0; row < d->currentList->topLevelItemCount(); ++row) {
        order.push_back(d->currentList->topLevelItem(row)->text(0));
    }
    return order;
}

void DNAttributeOrderConfigWidget::slotAvailableSelectionChanged()
{
    d->buttons[AddButton]->setEnabled(!d->availableList->selectedItems().isEmpty());
}

void DNAttributeOrderConfigWidget::slotCurrentOrderSelectionChanged()
{
    enableDisableButtons(firstSelected(d->currentList));
}

// A null item, when nothing is selected or the last item was removed, disables all five. Example:
// with 3 rows, row 0 enables only Down and Bottom, and row 2 only Top and Up.
void DNAttributeOrderConfigWidget::enableDisableButtons(QTreeWidgetItem *item)
{
    const int row = item ? d->currentList->indexOfTopLevelItem(item) : -1;
    const bool above = item && row > 0;
    const bool below = item && row + 1 < d->currentList->topLevelItemCount();
    d->buttons[RemoveButton]->setEnabled(item);
    d->buttons[TopButton]->setEnabled(above);
    d->buttons[UpButton]->setEnabled(above);
    d->buttons[DownButton]->setEnabled(below);
    d->buttons[BottomButton]->setEnabled(below);
}

// The item goes in before the selected item of the current list, or at its end when none is
// selected. Its neighbour becomes the available list's selection, and Add is disabled once that
// list is empty.
void DNAttributeOrderConfigWidget::slotRightButtonClicked()
{
    QTreeWidgetItem *item = firstSelected(d->availableList);
    if (!item) {
        return;
    }
    QTreeWidgetItem *neighbour = neighbourOf(d->availableList, item);
    d->availableList->takeTopLevelItem(d->availableList->indexOfTopLevelItem(item));
    if (QTreeWidgetItem *before = firstSelected(d->currentList)) {
        d->currentList->insertTopLevelItem(d->currentList->indexOfTopLevelItem(before), item);
    } else {
        d->currentList->addTopLevelItem(item);
    }
    d->currentList->setCurrentItem(item);
    enableDisableButtons(item);
    d->buttons[AddButton]->setEnabled(neighbour);
    if (neighbour) {
        d->availableList->setCurrentItem(neighbour);
    }
    Q_EMIT changed();
}

// The item returns to the available list, which is sorted again, and the current list's selection
// moves to the neighbour; with no neighbour, all move buttons are disabled.
void DNAttributeOrderConfigWidget::slotLeftButtonClicked()
{
    QTreeWidgetItem *item = firstSelected(d->currentList);
    if (!item) {
        return;
    }
    QTreeWidgetItem *neighbour = neighbourOf(d->currentList, item);
    d->currentList->takeTopLevelItem(d->currentList->indexOfTopLevelItem(item));
    d->availableList->addTopLevelItem(item);
    d->availableList->sortItems(0, Qt::AscendingOrder);
    d->availableList->setCurrentItem(item);
    if (neighbour) {
        d->currentList->setCurrentItem(neighbour);
    }
    enableDisableButtons(neighbour);
    Q_EMIT changed();
}

// Example: Down on row 1 of 3 gives min(2, 2) = 2; taking the item out leaves 2 rows, and
// inserting at 2 appends it, so it ends last. A target within 0..count-1 is always a valid insert
// position after the take.
void DNAttributeOrderConfigWidget::Private::moveCurrentItem(int (*target)(int row, int count))
{
    QTreeWidgetItem *item = firstSelected(currentList);
    if (!item) {
        return;
    }
    const int row = currentList->indexOfTopLevelItem(item);
    const int to = target(row, currentList->topLevelItemCount());
    if (to == row) {
        return;
    }
    currentList->takeTopLevelItem(row);
    currentList->insertTopLevelItem(to, item);
    currentList->setCurrentItem(item);
    q->enableDisableButtons(item);
    Q_EMIT q->changed();
}

void DNAttributeOrderConfigWidget::slotDoubleUpButtonClicked()
{
    // Top: always row 0.
    d->moveCurrentItem([](int, int) { return 0; });
}

void DNAttributeOrderConfigWidget::slotUpButtonClicked()
{
    // Up: one row higher, never above row 0.
    d->moveCurrentItem([](int row, int) { return std::max(row - 1, 0); });
}

void DNAttributeOrderConfigWidget::slotDownButtonClicked()
{
    // Down: one row lower, never past the last row.
    d->moveCurrentItem([](int row, int count) { return std::min(row + 1, count - 1); });
}

void DNAttributeOrderConfigWidget::slotDoubleDownButtonClicked()
{
    // Bottom: always the last row.
    d->moveCurrentItem([](int, int count) { return count - 1; });
}

// Ignores every call.
void DNAttributeOrderConfigWidget::virtual_hook(int, void *) { }
