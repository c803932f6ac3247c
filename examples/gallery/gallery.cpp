/*
 * Keeps two registries of page factories that static initialisers fill: widget pages keyed and
 * ordered by name, and demo pages keyed and ordered by position. Both live in function-local
 * statics, so they exist whenever the first registration runs. Registration checks the name and
 * the factory, and lookups call the factory to make a new page on each request. The file also
 * copies the demo's key filter file into a configuration folder.
 */
#include "gallery.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>

namespace {

// Built on first use: the pages register from static initialisers of other files, whose order
// is not defined.
std::map<QString, Gallery::PageFactory> &registry()
{
    static std::map<QString, Gallery::PageFactory> pages;
    return pages;
}

struct DemoEntry
{
    Gallery::DemoPage page;
    Gallery::PageFactory factory;
};

std::map<int, DemoEntry> &demoRegistry()
{
    static std::map<int, DemoEntry> pages;
    return pages;
}

bool isValidName(const QString &name)
{
    // The anchors \A and \z make the whole name match. The first character may not be a blank or a
    // dot, so "line edits" passes, while ".hidden" and the empty name fail.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-][A-Za-z0-9 ._-]*\\z"));
    return pattern.match(name).hasMatch();
}

} // namespace

namespace Gallery {

bool addPage(const QString &name, PageFactory factory)
{
    if (!isValidName(name) || !factory) {
        qWarning() << "Gallery::addPage: refusing the page" << name;
        return false;
    }
    // emplace() reports false when the name is taken; the existing page is kept.
    if (!registry().emplace(name, std::move(factory)).second) {
        qWarning() << "Gallery::addPage: a page is already called" << name;
        return false;
    }
    return true;
}

QStringList pageNames()
{
    QStringList names;
    for (const auto &[name, factory] : registry()) {
        names.push_back(name);
    }
    return names;
}

QWidget *createPage(const QString &name, QWidget *parent)
{
    const auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second(parent);
}

bool addDemoPage(int position, const QString &name, const QString &title, PageFactory factory)
{
    if (!isValidName(name) || !factory) {
        qWarning() << "Gallery::addDemoPage: refusing the page" << name;
        return false;
    }
    // The map is keyed by position only, so a duplicate name can only be found by scanning every
    // entry.
    for (const auto &[taken, entry] : demoRegistry()) {
        if (taken == position || entry.page.name == name) {
            qWarning() << "Gallery::addDemoPage: the position or name is taken:" << position << name;
            return false;
        }
    }
    demoRegistry().emplace(position, DemoEntry {{name, title}, std::move(factory)});
    return true;
}

QList<DemoPage> demoPages()
{
    QList<DemoPage> pages;
    for (const auto &[position, entry] : demoRegistry()) {
        pages.push_back(entry.page);
    }
    return pages;
}

// A linear scan, since demo pages are keyed by position and not by name.
QWidget *createDemoPage(const QString &name, QWidget *parent)
{
    for (const auto &[position, entry] : demoRegistry()) {
        if (entry.page.name == name) {
            return entry.factory(parent);
        }
    }
    return nullptr;
}

bool writeDemoKeyFilters(const QString &configFolder)
{
    // The source path comes from a string macro, VEMO_GALLERY_KEY_FILTERS.
    QFile source(QStringLiteral(VEMO_GALLERY_KEY_FILTERS));
    QFile target(QDir(configFolder).filePath(QStringLiteral("libvemorarc")));
    // The checks run in order, and the first failure stops the rest: the folder is made, the
    // source is opened, and then the target, which WriteOnly truncates. The written count is
    // compared with the source size to catch a short write.
    if (!QDir().mkpath(configFolder) || !source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)
        || target.write(source.readAll()) != source.size() || !target.flush()) {
        qWarning() << "Gallery::writeDemoKeyFilters: cannot write" << target.fileName();
        return false;
    }
    return true;
}

} // namespace Gallery
