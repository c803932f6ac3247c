#include "gallery.h"

#include <QDebug>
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

bool isValidName(const QString &name)
{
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

} // namespace Gallery
