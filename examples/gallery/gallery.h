#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The pages of vemo-gallery. Each examples/gallery/pages_<topic>.cpp registers the pages of its
// widgets from a static initialiser:
//
//     static const bool registered = Gallery::addPage(QStringLiteral("line-edits"), [](QWidget *parent) {
//         auto page = new QWidget(parent);
//         ...
//         return page;
//     });
//
// A page shows its widgets in typical states (a filled form, an error shown, a dialog with keys).
// Pages that show keys follow the key cache's keyListingDone(): the gallery starts the listing, and
// before taking screenshots it waits for the listing to end.
namespace Gallery {

using PageFactory = std::function<QWidget *(QWidget *parent)>;

// Pages appear in name order; each pages_<topic>.cpp registers its pages from a static initialiser.
// The name is the tab's title and the screenshot's file name (<name>.png), so it may hold only
// letters, digits, blanks, '-', '_' and '.', and must not start with '.'. An invalid or taken name
// is refused with a warning and false.
bool addPage(const QString &name, PageFactory factory);

// The registered names, in the order the pages appear.
QStringList pageNames();

// A new page of the given name, or nullptr for an unknown name.
QWidget *createPage(const QString &name, QWidget *parent);

} // namespace Gallery
