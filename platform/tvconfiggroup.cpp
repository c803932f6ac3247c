/*
 * Implements a handle on one group of a TvConfig. Each read fetches the raw bytes of one entry
 * through the configuration's private lookup, unescapes and decodes them, and converts them to the
 * requested type. When the entry is absent or its text does not convert, the read returns the
 * caller's default. Each write turns the value into text, escapes it and hands it to the private
 * writeRaw with the group name; deletion and sync are forwarded the same way. Every method checks
 * the config pointer first, so a default-constructed handle reads defaults and writes nothing.
 */
#include <Vemo/platform/tvconfiggroup.h>

#include <Vemo/platform/tvconfig_p.h>

#include <QDebug>

#include <optional>

// The config pointer is what every method uses. The owner is set only by the shared-pointer
// constructor, and there it keeps that pointer valid for the handle's lifetime. With the
// raw-pointer constructor, the caller must keep the configuration alive.
class TvConfigGroup::Private
{
public:
    std::shared_ptr<TvConfig> owner; // keeps a shared configuration alive
    TvConfig *config = nullptr;
    QString name;
};

namespace {

// The private lookup API takes QString, so each key view is converted once per call.
QString keyString(QAnyStringView key)
{
    return key.toString();
}

// Reverses fromText: unescape first, because escaping was the last step on write, then decode the
// text.
QString toText(const QByteArray &raw)
{
    return TvConfigFormat::decodeText(TvConfigFormat::unescape(raw));
}

// Encodes the text as UTF-8 and then escapes it; toText undoes both steps in reverse order.
QByteArray fromText(const QString &text)
{
    return TvConfigFormat::escapeValue(text.toUtf8());
}

// Case is ignored, and so is surrounding whitespace. For example, " Yes " gives true, while "2"
// gives nothing, so callers fall back to their default.
std::optional<bool> parseBool(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("on") || t == QLatin1String("yes") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("off") || t == QLatin1String("no") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Accepts base 10 only, so "0x10" fails, and so does a number out of int range; callers then use
// their default.
std::optional<int> parseInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Splits the raw bytes before unescaping, so splitList still sees the escapes; each element is
// then unescaped and decoded on its own.
QList<QString> listElements(const QByteArray &raw)
{
    QList<QString> result;
    const QList<QByteArray> parts = TvConfigFormat::splitList(raw);
    result.reserve(parts.size());
    for (const QByteArray &part : parts)
        result.append(TvConfigFormat::decodeText(TvConfigFormat::unescape(part)));
    return result;
}

// Joins with plain commas and converts to Latin-1 without escaping. This holds only for elements
// with no comma and only Latin-1 characters, which numbers and "true"/"false" satisfy.
QByteArray joinNumbers(const QStringList &parts)
{
    return parts.join(QLatin1Char(',')).toLatin1();
}

} // namespace

TvConfigGroup::TvConfigGroup() : d(new Private) { }

TvConfigGroup::TvConfigGroup(TvConfig *config, QAnyStringView group) : d(new Private)
{
    d->config = config;
    d->name = group.toString();
}

TvConfigGroup::TvConfigGroup(const TvSharedConfigPtr &config, QAnyStringView group) : d(new Private)
{
    d->owner = config;
    d->config = config.get();
    d->name = group.toString();
}

// The Private is copied as a whole, so a copy of a handle made from a shared configuration shares
// ownership of it.
TvConfigGroup::TvConfigGroup(const TvConfigGroup &other) : TvConfigBase(other), d(new Private(*other.d)) { }

// The source gets a fresh, empty Private, so d is never null and the source becomes an invalid
// handle.
TvConfigGroup::TvConfigGroup(TvConfigGroup &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<Private>())) { }

TvConfigGroup &TvConfigGroup::operator=(const TvConfigGroup &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

// After the swap, the source holds this handle's old state, which is released when the source is
// destroyed.
TvConfigGroup &TvConfigGroup::operator=(TvConfigGroup &&other) noexcept
{
    if (this != &other)
        std::swap(d, other.d);
    return *this;
}

TvConfigGroup::~TvConfigGroup() = default;

bool TvConfigGroup::isValid() const
{
    return d->config != nullptr;
}

QString TvConfigGroup::name() const
{
    return d->name;
}

bool TvConfigGroup::exists() const
{
    return d->config && d->config->d->groupExists(d->name);
}

TvConfig *TvConfigGroup::config() const
{
    return d->config;
}

bool TvConfigGroup::hasKey(QAnyStringView key) const
{
    // Uses the localized lookup, as the string reads do.
    return d->config && d->config->d->lookup(d->name, keyString(key), true).entry;
}

QStringList TvConfigGroup::keyList() const
{
    return d->config ? d->config->d->keyList(d->name) : QStringList();
}

bool TvConfigGroup::isImmutable() const
{
    return d->config && d->config->d->isGroupImmutable(d->name);
}

bool TvConfigGroup::isEntryImmutable(QAnyStringView key) const
{
    // The group lock is checked first; the key itself is looked up without localization.
    return d->config
        && (d->config->d->isGroupImmutable(d->name) || d->config->d->lookup(d->name, keyString(key), false).immutable);
}

// The raw text of the entry, or nothing when it is absent (or the handle invalid).
static std::optional<QByteArray> rawEntry(
    const TvConfig::Private *config, const QString &group, QAnyStringView key, bool localized)
{
    // A null configuration stands for an invalid handle, and every typed read then returns its
    // default.
    if (!config)
        return std::nullopt;
    const auto found = config->lookup(group, keyString(key), localized);
    if (!found.entry)
        return std::nullopt;
    // The bytes returned are still escaped; each caller decides how to decode them.
    return found.entry->raw;
}

QString TvConfigGroup::readEntry(QAnyStringView key, const QString &defaultValue) const
{
    // Only string and string-list reads prefer a translated key; every typed read below asks for
    // the plain key.
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, true);
    return raw ? toText(*raw) : defaultValue;
}

QString TvConfigGroup::readEntry(QAnyStringView key, const char *defaultValue) const
{
    return readEntry(key, QString::fromUtf8(defaultValue));
}

QString TvConfigGroup::readEntryUntranslated(QAnyStringView key, const QString &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    return raw ? toText(*raw) : defaultValue;
}

QStringList TvConfigGroup::readEntry(QAnyStringView key, const QStringList &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, true);
    return raw ? QStringList(listElements(*raw)) : defaultValue;
}

bool TvConfigGroup::readEntry(QAnyStringView key, bool defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    // Text present but not a boolean, such as "maybe", yields the default rather than false.
    return parseBool(toText(*raw)).value_or(defaultValue);
}

int TvConfigGroup::readEntry(QAnyStringView key, int defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    return parseInt(toText(*raw)).value_or(defaultValue);
}

unsigned int TvConfigGroup::readEntry(QAnyStringView key, unsigned int defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    // Trimming before the sign check means " -1" is refused too. An overflowing value such as
    // "4294967296" leaves ok false and also yields the default.
    const QString text = toText(*raw).trimmed();
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    // toUInt accepts "-1" on some platforms by wrapping; a sign never makes an unsigned number here.
    return ok && !text.startsWith(QLatin1Char('-')) ? v : defaultValue;
}

QColor TvConfigGroup::readEntry(QAnyStringView key, const QColor &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    const QString text = toText(*raw).trimmed();
    // An empty text, such as an invalid colour written as "", gives the default.
    if (text.isEmpty())
        return defaultValue;
    const QStringList parts = text.split(QLatin1Char(','));
    // Three or four comma-separated parts mean red, green, blue and an optional alpha, which
    // starts at 255. For example, "255,0,0" gives opaque red. Any part outside 0–255, such as
    // "255,0,300", rejects the whole value.
    if (parts.size() == 3 || parts.size() == 4) {
        int values[4] = {0, 0, 0, 255};
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto v = parseInt(parts.at(i));
            if (!v || *v < 0 || *v > 255)
                return defaultValue;
            values[i] = *v;
        }
        return QColor(values[0], values[1], values[2], values[3]);
    }
    // "#rrggbb", "#aarrggbb" and SVG colour names.
    const QColor named = QColor::fromString(text);
    return named.isValid() ? named : defaultValue;
}

QSize TvConfigGroup::readEntry(QAnyStringView key, const QSize &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    // parseInt trims each part, so "640, 480" gives 640×480. Any count of parts other than two
    // gives the default.
    const QStringList parts = toText(*raw).split(QLatin1Char(','));
    if (parts.size() != 2)
        return defaultValue;
    const auto w = parseInt(parts.at(0));
    const auto h = parseInt(parts.at(1));
    return w && h ? QSize(*w, *h) : defaultValue;
}

QByteArray TvConfigGroup::readEntry(QAnyStringView key, const QByteArray &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    // Only unescaped, never decoded as text, so the bytes come back as the QByteArray writeEntry
    // gave them.
    return raw ? TvConfigFormat::unescape(*raw) : defaultValue;
}

QList<int> TvConfigGroup::readEntry(QAnyStringView key, const QList<int> &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    QList<int> result;
    // One element that is not an integer rejects the whole list, so the caller never gets a
    // partial list.
    for (const QString &element : listElements(*raw)) {
        const auto v = parseInt(element);
        if (!v)
            return defaultValue;
        result.append(*v);
    }
    return result;
}

QList<bool> TvConfigGroup::readEntry(QAnyStringView key, const QList<bool> &defaultValue) const
{
    const auto raw = rawEntry(d->config ? d->config->d.get() : nullptr, d->name, key, false);
    if (!raw)
        return defaultValue;
    QList<bool> result;
    for (const QString &element : listElements(*raw)) {
        const auto v = parseBool(element);
        if (!v)
            return defaultValue;
        result.append(*v);
    }
    return result;
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QString &value, WriteConfigFlags flags)
{
    if (d->config)
        d->config->d->writeRaw(d->name, keyString(key), fromText(value), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const char *value, WriteConfigFlags flags)
{
    writeEntry(key, QString::fromUtf8(value), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QStringList &value, WriteConfigFlags flags)
{
    if (d->config)
        d->config->d->writeRaw(d->name, keyString(key), TvConfigFormat::joinList(value), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, bool value, WriteConfigFlags flags)
{
    // Writes the spellings that parseBool accepts.
    writeEntry(key, value ? QStringLiteral("true") : QStringLiteral("false"), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, int value, WriteConfigFlags flags)
{
    writeEntry(key, QString::number(value), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, unsigned int value, WriteConfigFlags flags)
{
    writeEntry(key, QString::number(value), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QColor &value, WriteConfigFlags flags)
{
    // An invalid colour is stored as an empty text, which readEntry turns back into the caller's
    // default.
    if (!value.isValid()) {
        writeEntry(key, QString(), flags);
        return;
    }
    // Converting to RGB first makes HSV or CMYK colours store their RGB components. Alpha is
    // appended only when not opaque; for example, red at alpha 128 becomes "255,0,0,128".
    const QColor c = value.toRgb();
    QStringList parts {QString::number(c.red()), QString::number(c.green()), QString::number(c.blue())};
    if (c.alpha() != 255)
        parts.append(QString::number(c.alpha()));
    writeEntry(key, parts.join(QLatin1Char(',')), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QSize &value, WriteConfigFlags flags)
{
    // Stored as "w,h", which the QSize readEntry splits on the comma.
    writeEntry(key, QString::number(value.width()) + QLatin1Char(',') + QString::number(value.height()), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QByteArray &value, WriteConfigFlags flags)
{
    // The bytes are escaped as they are, with no UTF-8 conversion, matching the unescape-only
    // read.
    if (d->config)
        d->config->d->writeRaw(d->name, keyString(key), TvConfigFormat::escapeValue(value), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QList<int> &value, WriteConfigFlags flags)
{
    QStringList parts;
    for (int v : value)
        parts.append(QString::number(v));
    // Uses joinNumbers rather than joinList, so the stored text is a plain comma list.
    if (d->config)
        d->config->d->writeRaw(d->name, keyString(key), joinNumbers(parts), flags);
}

void TvConfigGroup::writeEntry(QAnyStringView key, const QList<bool> &value, WriteConfigFlags flags)
{
    QStringList parts;
    for (bool v : value)
        parts.append(v ? QStringLiteral("true") : QStringLiteral("false"));
    if (d->config)
        d->config->d->writeRaw(d->name, keyString(key), joinNumbers(parts), flags);
}

void TvConfigGroup::deleteEntry(QAnyStringView key, WriteConfigFlags flags)
{
    if (d->config)
        d->config->d->deleteEntry(d->name, keyString(key), flags);
}

void TvConfigGroup::deleteGroup(WriteConfigFlags flags)
{
    if (d->config)
        d->config->d->deleteGroup(d->name, flags);
}

bool TvConfigGroup::sync()
{
    // Syncs the whole configuration, not just this group; an invalid handle reports false.
    return d->config ? d->config->sync() : false;
}

QDebug operator<<(QDebug debug, const TvConfigGroup &group)
{
    // QDebug quotes a QString, so the name appears in quotes.
    return debug << group.name();
}
