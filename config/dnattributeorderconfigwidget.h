#pragma once

#include <Vemo/vemo_export.h>

#include <QStringList>
#include <QWidget>

#include <memory>

class QTreeWidgetItem;

namespace Vemo {

// Lets the user arrange the display order of distinguished-name attributes: the available
// attributes on the left, the current order on the right, with buttons to add, remove and move
// them. The entry "_X_" ("All others") marks where the attributes that the order does not name
// go. The widget neither reads nor stores the process-wide order itself.
class VEMO_EXPORT DNAttributeOrderConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DNAttributeOrderConfigWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
    ~DNAttributeOrderConfigWidget() override;

    // Names are shown upper-cased and not checked otherwise. Emits nothing.
    void setAttributeOrder(const QStringList &order);
    // The current list from top to bottom; "_X_" exactly when the placeholder stands in it.
    QStringList attributeOrder() const;

Q_SIGNALS:
    // After each move made with a button.
    void changed();

protected:
    virtual void virtual_hook(int id, void *data);

private Q_SLOTS:
    void slotRightButtonClicked();
    void slotLeftButtonClicked();
    void slotDoubleUpButtonClicked();
    void slotUpButtonClicked();
    void slotDownButtonClicked();
    void slotDoubleDownButtonClicked();
    void slotAvailableSelectionChanged();
    void slotCurrentOrderSelectionChanged();

private:
    void takePlaceHolderItem();
    void enableDisableButtons(QTreeWidgetItem *item);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
