#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The pages of vemo-demo. Each examples/gallery/pages_<topic>.cpp registers the pages of its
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

// The demo's own pages (demo_<page>.cpp): what an application builds from the library, shown in
// front of the widget pages in the order of their positions. The name follows the rules above and
// gives the screenshot's file name (demo-<name>.png); the title is the tab's.
bool addDemoPage(int position, const QString &name, const QString &title, PageFactory factory);

struct DemoPage
{
    QString name;
    QString title;
};
QList<DemoPage> demoPages();
QWidget *createDemoPage(const QString &name, QWidget *parent);

// Writes the demo home's key filters as libvemorarc into the configuration folder (made when
// missing); the key lists take their colours, fonts and icons from them. False, with a warning,
// when the file cannot be written.
bool writeDemoKeyFilters(const QString &configFolder);

} // namespace Gallery
