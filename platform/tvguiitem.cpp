/*
 * Keeps a button's four texts behind a private pointer and provides helpers that copy them onto a
 * QPushButton or build the standard OK, Cancel and Close items. A copy duplicates the private
 * data; a move hands over the pointer and leaves the source without data. For that reason every
 * getter checks d before reading.
 */
#include <Vemo/platform/tvguiitem.h>

#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QPushButton>

class TvGuiItem::Private
{
public:
    QString text;
    QString iconName;
    QString toolTip;
    QString whatsThis;
};

namespace {
const QString &emptyString()
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static const QString &empty = *new QString;
    return empty;
}
} // namespace

TvGuiItem::TvGuiItem(const QString &text, const QString &iconName, const QString &toolTip, const QString &whatsThis)
    : d(std::make_unique<Private>(Private {text, iconName, toolTip, whatsThis}))
{ }

// A moved-from source has no data, so the copy then has none either instead of dereferencing null.
TvGuiItem::TvGuiItem(const TvGuiItem &other) : d(other.d ? std::make_unique<Private>(*other.d) : nullptr) { }

TvGuiItem::TvGuiItem(TvGuiItem &&other) noexcept = default;

TvGuiItem &TvGuiItem::operator=(const TvGuiItem &other)
{
    if (this != &other) {
        // The data is duplicated, not shared, so changing one item never affects its copy.
        d = other.d ? std::make_unique<Private>(*other.d) : nullptr;
    }
    return *this;
}

TvGuiItem &TvGuiItem::operator=(TvGuiItem &&other) noexcept = default;

TvGuiItem::~TvGuiItem() = default;

// A moved-from item is empty.
QString TvGuiItem::text() const
{
    return d ? d->text : emptyString();
}

QString TvGuiItem::iconName() const
{
    return d ? d->iconName : emptyString();
}

QIcon TvGuiItem::icon() const
{
    const QString name = iconName();
    // An empty name gives a null icon without asking the theme.
    return name.isEmpty() ? QIcon() : tvThemeIcon(name);
}

QString TvGuiItem::toolTip() const
{
    return d ? d->toolTip : emptyString();
}

QString TvGuiItem::whatsThis() const
{
    return d ? d->whatsThis : emptyString();
}

void TvGuiItem::assign(QPushButton *button, const TvGuiItem &item)
{
    if (!button) {
        return;
    }
    button->setText(item.text());
    button->setIcon(item.icon());
    button->setToolTip(item.toolTip());
    button->setWhatsThis(item.whatsThis());
}

namespace TvStandardGuiItem {

TvGuiItem ok()
{
    // The ampersand marks the mnemonic letter; the icon names are themed names that tvThemeIcon
    // resolves.
    return TvGuiItem(tvi18nc("@action:button", "&OK"), QStringLiteral("dialog-ok"));
}

TvGuiItem cancel()
{
    return TvGuiItem(tvi18nc("@action:button", "&Cancel"), QStringLiteral("dialog-cancel"));
}

TvGuiItem close()
{
    return TvGuiItem(tvi18nc("@action:button", "&Close"), QStringLiteral("window-close"));
}

} // namespace TvStandardGuiItem
