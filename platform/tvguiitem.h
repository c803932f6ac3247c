#pragma once

#include <Vemo/tvf6_export.h>

#include <QIcon>
#include <QString>

#include <memory>

class QPushButton;

// What a button shows: its text, a themed icon, a tool tip and a "What's This?" help text.
class TVF6_EXPORT TvGuiItem
{
public:
    // iconName names a themed icon ("dialog-ok"); an empty name means no icon.
    explicit TvGuiItem(const QString &text = QString(), const QString &iconName = QString(),
        const QString &toolTip = QString(), const QString &whatsThis = QString());
    TvGuiItem(const TvGuiItem &other);
    TvGuiItem(TvGuiItem &&other) noexcept;
    TvGuiItem &operator=(const TvGuiItem &other);
    TvGuiItem &operator=(TvGuiItem &&other) noexcept;
    ~TvGuiItem();

    QString text() const;
    QString iconName() const;
    // The themed icon; null without a name or when the theme has no such icon.
    QIcon icon() const;
    QString toolTip() const;
    QString whatsThis() const;

    // Gives the button the item's text, icon, tool tip and help text. A null button is ignored.
    static void assign(QPushButton *button, const TvGuiItem &item);

private:
    class Private;
    std::unique_ptr<Private> d;
};

// The platform's items for the common dialog buttons.
namespace TvStandardGuiItem {
TVF6_EXPORT TvGuiItem ok();
TVF6_EXPORT TvGuiItem cancel();
TVF6_EXPORT TvGuiItem close();
} // namespace TvStandardGuiItem
