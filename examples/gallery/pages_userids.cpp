// Pages of the user-ID widgets: a combo that offers every identity of the keys, and the editor
// of the distinguished-name attribute order.

#include "gallery.h"

#include <Vemo/config/dnattributeorderconfigwidget.h>
#include <Vemo/engine/keyusage.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/selection/useridselectioncombo.h>

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Vemo::KeyUsage;
using Vemo::UserIDSelectionCombo;

QWidget *userIDComboPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QFormLayout(page);
    // A plain label spans the whole first row of the form, above the two combos.
    layout->addRow(new QLabel(QStringLiteral("One entry per user ID, loaded from the key cache"), page));

    auto own = new UserIDSelectionCombo(true, KeyUsage::Sign, page);
    own->setIdFilter(QStringLiteral("shared@example.org"));
    layout->addRow(QStringLiteral("Sign as shared@example.org:"), own);

    // Unlike the combo above, this one is built without the leading bool argument and without an
    // ID filter.
    auto any = new UserIDSelectionCombo(KeyUsage::Encrypt, page);
    // A custom entry with no icon and the value 1 is appended after the entries the combo lists
    // itself.
    any->appendCustomItem(QIcon(), QStringLiteral("Nobody"), 1, QStringLiteral("Do not choose an identity"));
    layout->addRow(QStringLiteral("Any identity:"), any);
    return page;
}

QWidget *attributeOrderPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Display order of distinguished-name attributes"), page));
    auto editor = new Vemo::DNAttributeOrderConfigWidget(page);
    // The editor starts from the default order, not from any stored setting.
    editor->setAttributeOrder(Vemo::DNAttributes::defaultOrder());
    layout->addWidget(editor);
    return page;
}

// Both pages are registered while this file's statics are initialised. The bool names are never
// read.
const bool combo = Gallery::addPage(QStringLiteral("selection-userid-combo"), userIDComboPage);
const bool order = Gallery::addPage(QStringLiteral("config-dn-attribute-order"), attributeOrderPage);

} // namespace
