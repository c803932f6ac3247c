/*
 * Keeps an in-memory tree of components, groups and entries behind the CryptoConfig interface, so
 * the configuration code can be tested without the engine. FakeCryptoConfig builds the tree on
 * demand through addEntry() and the description setters and owns every node through unique_ptr, so
 * the pointers it hands out stay put. Each entry stores one QVariant whose shape depends on its
 * argument type and list flag, and the typed getters and setters convert between that shape and
 * the interface's views. sync() takes each entry's value as its clean snapshot and clear() rolls
 * values back to it; a queued error makes one sync fail without taking the snapshot.
 */
#include "support/fakecryptoconfig.h"

#include <Vemo/qgpgme/cryptoconfignodes_p.h>
#include <Vemo/qgpgme/ldapserver.h>

#include <algorithm>
#include <map>

using namespace QGpgME;
using namespace QGpgME::Testing;

namespace {

// Its path is component/group, and addEntry() appends the entry name to it, so every entry path
// has three segments; the level is always basic.
class FakeGroup : public _detail::CryptoConfigGroupOf<FakeCryptoConfigEntry>
{
public:
    QString componentName;
    QString groupName;
    QString groupDescription;
    QString icon;

    QString name() const override { return groupName; }
    QString description() const override { return groupDescription; }
    QString path() const override { return componentName + u'/' + groupName; }
    QString iconName() const override { return icon; }
    CryptoConfigEntry::Level level() const override { return CryptoConfigEntry::Level_Basic; }
};

class FakeComponent : public _detail::CryptoConfigComponentOf<FakeGroup>
{
public:
    QString componentName;
    QString componentDescription;

    QString name() const override { return componentName; }
    QString description() const override { return componentDescription; }
    QString iconName() const override { return {}; }
};

// Normalises a stored value to a list: a QStringList is returned as it is, each element of a
// QVariantList goes through toString() (5 becomes "5"), and any other valid value with non-empty
// text becomes one element; invalid or empty values give an empty list. QVariant(QString("a,b"))
// gives {"a,b"}, not split.
QStringList toStringList(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QStringList) {
        return v.toStringList();
    }
    QStringList out;
    if (v.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &e : v.toList()) {
            out.append(e.toString());
        }
    } else if (v.isValid() && !v.toString().isEmpty()) {
        out.append(v.toString());
    }
    return out;
}

} // namespace

// syncCount and lastRuntime only record calls for the test to check; nextSyncError is used up by
// the next sync().
class FakeCryptoConfig::Private
{
public:
    std::vector<std::unique_ptr<FakeComponent>> components;
    int syncCount = 0;
    bool lastRuntime = false;
    GpgME::Error nextSyncError;

    FakeComponent *findComponent(const QString &name) const { return _detail::findNamed(components, name); }
    // Creating a missing component here lets setComponentDescription(), setGroupDescription() and
    // addEntry() be called in any order.
    FakeComponent *componentFor(const QString &name)
    {
        if (FakeComponent *c = findComponent(name)) {
            return c;
        }
        components.push_back(std::make_unique<FakeComponent>());
        components.back()->componentName = name;
        return components.back().get();
    }
    // The group keeps componentName because its path(), and so every entry path, is built from it.
    FakeGroup *groupFor(const QString &componentName, const QString &groupName)
    {
        FakeComponent *c = componentFor(componentName);
        if (FakeGroup *g = c->findGroup(groupName)) {
            return g;
        }
        c->groups.push_back(std::make_unique<FakeGroup>());
        c->groups.back()->componentName = componentName;
        c->groups.back()->groupName = groupName;
        return c->groups.back().get();
    }
    template<typename F>
    void forEachEntry(F f) const
    {
        for (const auto &c : components) {
            c->forEachEntry(f);
        }
    }
};

FakeCryptoConfig::FakeCryptoConfig() : d(std::make_unique<Private>()) { }

FakeCryptoConfig::~FakeCryptoConfig() = default;

FakeCryptoConfigEntry *FakeCryptoConfig::addEntry(const QString &componentName, const QString &groupName,
    const QString &entryName, CryptoConfigEntry::ArgType type, bool isList, const QVariant &value,
    const QVariant &defaultValue)
{
    FakeGroup *group = d->groupFor(componentName, groupName);
    // A second addEntry() with the same names returns the first entry untouched: the new type,
    // list flag, value and default are ignored.
    if (FakeCryptoConfigEntry *existing = _detail::findNamed(group->entries, entryName)) {
        return existing;
    }
    // The constructor is private and only this class is a friend, so std::make_unique cannot reach
    // it; the entry is made with new instead.
    group->entries.push_back(std::unique_ptr<FakeCryptoConfigEntry>(
        new FakeCryptoConfigEntry(group->path() + u'/' + entryName, type, isList, value, defaultValue)));
    return group->entries.back().get();
}

void FakeCryptoConfig::setComponentDescription(const QString &componentName, const QString &description)
{
    d->componentFor(componentName)->componentDescription = description;
}

void FakeCryptoConfig::setGroupDescription(
    const QString &componentName, const QString &groupName, const QString &description)
{
    d->groupFor(componentName, groupName)->groupDescription = description;
}

void FakeCryptoConfig::setGroupIconName(const QString &componentName, const QString &groupName, const QString &iconName)
{
    d->groupFor(componentName, groupName)->icon = iconName;
}

int FakeCryptoConfig::syncCount() const
{
    return d->syncCount;
}

bool FakeCryptoConfig::lastSyncRuntime() const
{
    return d->lastRuntime;
}

void FakeCryptoConfig::setNextSyncError(const GpgME::Error &error)
{
    d->nextSyncError = error;
}

QStringList FakeCryptoConfig::componentList() const
{
    return _detail::namesOf(d->components);
}

CryptoConfigComponent *FakeCryptoConfig::component(const QString &name) const
{
    return d->findComponent(name);
}

CryptoConfigEntry *FakeCryptoConfig::entry(const QString &componentName, const QString &entryName) const
{
    const FakeComponent *c = d->findComponent(componentName);
    return c ? c->findEntry(entryName) : nullptr;
}

GpgME::Error FakeCryptoConfig::sync(bool runtime)
{
    ++d->syncCount;
    d->lastRuntime = runtime;
    // std::exchange hands out the queued error and resets it, so after setNextSyncError() the
    // first sync() returns the error and the second succeeds; the count and runtime flag are
    // recorded either way.
    const GpgME::Error error = std::exchange(d->nextSyncError, GpgME::Error());
    // On failure no entry is marked clean, so dirty flags stay and a later clear() still goes back
    // to the values of the last successful sync.
    if (!error) {
        d->forEachEntry([](FakeCryptoConfigEntry *e) { e->markClean(); });
    }
    return error;
}

void FakeCryptoConfig::clear()
{
    d->forEachEntry([](FakeCryptoConfigEntry *e) { e->restoreClean(); });
}

class FakeCryptoConfigEntry::Private
{
public:
    QString path;
    QString name;
    QString description;
    ArgType type = ArgType_String;
    bool isList = false;
    bool readOnly = false;
    bool runtime = false;
    Level level = Level_Basic;
    QVariant value;
    QVariant defaultValue;
    QVariant cleanValue;
    bool dirty = false;

    // Every setter, resetToDefault() included, passes through here: a read-only entry keeps its
    // value and stays clean. An accepted write marks the entry dirty even when the value does not
    // change.
    void set(const QVariant &v)
    {
        if (readOnly) {
            return;
        }
        value = v;
        dirty = true;
    }
};

FakeCryptoConfigEntry::FakeCryptoConfigEntry(
    const QString &path, ArgType type, bool isList, const QVariant &value, const QVariant &defaultValue)
    : d(std::make_unique<Private>())
{
    d->path = path;
    // The name is the last path segment, the entryName given to addEntry().
    d->name = path.section(u'/', -1);
    d->type = type;
    d->isList = isList;
    // An invalid value means the entry starts at its default; copying it into cleanValue makes
    // clear() before any sync() return here.
    d->value = value.isValid() ? value : defaultValue;
    d->defaultValue = defaultValue;
    d->cleanValue = d->value;
}

FakeCryptoConfigEntry::~FakeCryptoConfigEntry() = default;

void FakeCryptoConfigEntry::setDescription(const QString &description)
{
    d->description = description;
}

void FakeCryptoConfigEntry::setLevel(Level level)
{
    d->level = level;
}

void FakeCryptoConfigEntry::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

void FakeCryptoConfigEntry::setRuntime(bool runtime)
{
    d->runtime = runtime;
}

QVariant FakeCryptoConfigEntry::value() const
{
    return d->value;
}

void FakeCryptoConfigEntry::markClean()
{
    d->cleanValue = d->value;
    d->dirty = false;
}

void FakeCryptoConfigEntry::restoreClean()
{
    d->value = d->cleanValue;
    d->dirty = false;
}

QString FakeCryptoConfigEntry::name() const
{
    return d->name;
}

QString FakeCryptoConfigEntry::description() const
{
    return d->description;
}

QString FakeCryptoConfigEntry::path() const
{
    return d->path;
}

bool FakeCryptoConfigEntry::isOptional() const
{
    return false;
}

bool FakeCryptoConfigEntry::isReadOnly() const
{
    return d->readOnly;
}

bool FakeCryptoConfigEntry::isList() const
{
    return d->isList;
}

bool FakeCryptoConfigEntry::isRuntime() const
{
    return d->runtime;
}

CryptoConfigEntry::Level FakeCryptoConfigEntry::level() const
{
    return d->level;
}

CryptoConfigEntry::ArgType FakeCryptoConfigEntry::argType() const
{
    return d->type;
}

bool FakeCryptoConfigEntry::isSet() const
{
    // Set means different from the default, so writing the default value explicitly still reports
    // false.
    return d->value.isValid() && d->value != d->defaultValue;
}

bool FakeCryptoConfigEntry::isDirty() const
{
    return d->dirty;
}

// A list of None stores a count, true when above 0; for the other types a list is true when it has
// an element and a single value goes through QVariant::toBool().
bool FakeCryptoConfigEntry::boolValue() const
{
    if (d->type == ArgType_None) {
        return d->isList ? d->value.toUInt() > 0 : d->value.toBool();
    }
    return d->isList ? !toStringList(d->value).isEmpty() : d->value.toBool();
}

// A single None has no text; a list of None gives its count, e.g. "3"; every other type joins its
// elements with commas, so {"a","b"} gives "a,b".
QString FakeCryptoConfigEntry::stringValue() const
{
    if (d->type == ArgType_None) {
        return d->isList ? QString::number(d->value.toUInt()) : QString();
    }
    return toStringList(d->value).join(u',');
}

// For a list of a non-None type the first element is parsed, 0 when the list is empty; otherwise
// the stored value converts directly, so a list of None gives its count.
int FakeCryptoConfigEntry::intValue() const
{
    if (d->isList && d->type != ArgType_None) {
        const QStringList l = toStringList(d->value);
        return l.isEmpty() ? 0 : l.first().toInt();
    }
    return d->value.toInt();
}

unsigned int FakeCryptoConfigEntry::uintValue() const
{
    if (d->isList && d->type != ArgType_None) {
        const QStringList l = toStringList(d->value);
        return l.isEmpty() ? 0 : l.first().toUInt();
    }
    return d->value.toUInt();
}

QUrl FakeCryptoConfigEntry::urlValue() const
{
    const QList<QUrl> urls = urlValueList();
    return urls.isEmpty() ? QUrl() : urls.first();
}

// Only None entries count settings: the stored count for a list, 0 or 1 for a single flag.
unsigned int FakeCryptoConfigEntry::numberOfTimesSet() const
{
    if (d->type != ArgType_None) {
        return 0;
    }
    return d->isList ? d->value.toUInt() : (d->value.toBool() ? 1 : 0);
}

QStringList FakeCryptoConfigEntry::stringValueList() const
{
    return d->type == ArgType_None ? QStringList() : toStringList(d->value);
}

std::vector<int> FakeCryptoConfigEntry::intValueList() const
{
    std::vector<int> out;
    for (const QString &s : stringValueList()) {
        out.push_back(s.toInt());
    }
    return out;
}

std::vector<unsigned int> FakeCryptoConfigEntry::uintValueList() const
{
    std::vector<unsigned int> out;
    for (const QString &s : stringValueList()) {
        out.push_back(s.toUInt());
    }
    return out;
}

// URL strings are parsed as URLs, LDAPURL strings as stored server strings through
// storedLdapServerUrl(), and every other type as local file names.
QList<QUrl> FakeCryptoConfigEntry::urlValueList() const
{
    QList<QUrl> out;
    if (d->type == ArgType_URL) {
        for (const QString &s : stringValueList()) {
            out.append(QUrl(s));
        }
        return out;
    }
    for (const QString &s : stringValueList()) {
        out.append(d->type == ArgType_LDAPURL ? storedLdapServerUrl(s.toUtf8()) : QUrl::fromLocalFile(s));
    }
    return out;
}

void FakeCryptoConfigEntry::resetToDefault()
{
    d->set(d->defaultValue);
}

void FakeCryptoConfigEntry::setBoolValue(bool value)
{
    // A list of None stores a count, so true becomes 1 and false 0.
    d->set(d->isList ? QVariant(value ? 1u : 0u) : QVariant(value));
}

// A list splits at commas, "a,b" giving {"a","b"}, and an empty string gives an empty list rather
// than {""}; Int and UInt parse the text, and unparsable text such as "x" stores 0.
void FakeCryptoConfigEntry::setStringValue(const QString &value)
{
    if (d->type == ArgType_None && d->isList) {
        d->set(value.toUInt());
    } else if (d->isList) {
        d->set(value.isEmpty() ? QStringList() : value.split(u','));
    } else if (d->type == ArgType_Int) {
        d->set(value.toInt());
    } else if (d->type == ArgType_UInt) {
        d->set(value.toUInt());
    } else {
        d->set(value);
    }
}

void FakeCryptoConfigEntry::setIntValue(int value)
{
    d->set(value);
}

void FakeCryptoConfigEntry::setUIntValue(unsigned int value)
{
    d->set(value);
}

void FakeCryptoConfigEntry::setURLValue(const QUrl &url)
{
    // An empty URL stores an empty list rather than one empty entry.
    setURLValueList(url.isEmpty() ? QList<QUrl>() : QList<QUrl> {url});
}

void FakeCryptoConfigEntry::setNumberOfTimesSet(unsigned int count)
{
    // A single None entry keeps only whether count is above 0.
    d->set(d->isList ? QVariant(count) : QVariant(count > 0));
}

void FakeCryptoConfigEntry::setStringValueList(const QStringList &values)
{
    // A single entry keeps the first element, or an empty string when the list is empty.
    d->set(d->isList ? QVariant(values) : QVariant(values.value(0)));
}

void FakeCryptoConfigEntry::setIntValueList(const std::vector<int> &values)
{
    // Stored as a QVariantList whatever the list flag; the getters read it back through
    // toStringList().
    QVariantList list;
    for (int v : values) {
        list.append(v);
    }
    d->set(list);
}

void FakeCryptoConfigEntry::setUIntValueList(const std::vector<unsigned int> &values)
{
    QVariantList list;
    for (unsigned int v : values) {
        list.append(v);
    }
    d->set(list);
}

// For LDAPURL a failed conversion to server strings returns false and leaves the value as it was;
// otherwise the strings go through setStringValueList(), so a single entry keeps only the first
// URL.
bool FakeCryptoConfigEntry::setURLValueList(const QList<QUrl> &urls)
{
    QStringList strings;
    if (d->type == ArgType_LDAPURL) {
        QList<QByteArray> servers;
        if (!ldapUrlsToServerStrings(urls, &servers)) {
            return false;
        }
        for (const QByteArray &server : std::as_const(servers)) {
            strings.append(QString::fromUtf8(server));
        }
    } else {
        for (const QUrl &url : urls) {
            strings.append(d->type == ArgType_URL ? url.toString() : url.toLocalFile());
        }
    }
    setStringValueList(strings);
    return true;
}
