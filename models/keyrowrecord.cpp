#include <Vemo/models/keyrowrecord_p.h>

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/formatting_p.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/dnattributes_p.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/qgpgme/enginetext_p.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimeZone>

#include <gpgme.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

using namespace Vemo;

namespace {

struct Stamps
{
    std::uint32_t appearance = 1;
    std::uint32_t keyCache = 1;
    // The filter manager and the key cache whose changes are counted.
    QPointer<KeyFilterManager> manager;
    QPointer<const KeyCache> cache;
};

// Never destroyed, as the watch below: what counts the changes is asked by a model that may be
// destroyed after main() returned.
Stamps &stamps()
{
    static Stamps *const s = new Stamps;
    return *s;
}

// The settings as last looked at. The locale and the time zone cost more to look at than a
// request for a text: they are looked at once per pass of the event loop.
struct SettingsWatch
{
    KeyRowStamps::Settings stamps;
    std::uint32_t dnOrder = 0;
    QLocale locale;
    QString localeName;
    QString shortDateFormat;
    QString longDateFormat;
    QByteArray timeZone;
    bool looked = false;
    bool lookedOnce = false;
    // Raised whenever the application's default font may have moved (see
    // KeyRowStamps::applicationFontLook()).
    std::uint32_t fontLook = 1;
    // The filter that sees the font's change was installed on a GUI application.
    bool fontChangesSeen = false;
    // The application object the event that ends the pass is posted to, once whatever the number
    // of requests in the pass; null when none is pending (an application object destroyed before
    // its loop ran takes its pending events with it: the next one gets its own).
    QPointer<QCoreApplication> endOfPassPostedTo;
    // The thread whose loop runs that event.
    Qt::HANDLE passThread = nullptr;
    // The same for the announcement of a change.
    QPointer<QCoreApplication> announcementPostedTo;
    QPointer<QObject> localeChanges;
    // Whether the high-contrast colour scheme was in use (SystemInfo::isHighContrastColorSchemeInUse()).
    bool highContrast = false;
    // The models that announce a change.
    std::vector<KeyRowListener *> listeners;
};

// Never destroyed: its listeners are models, which may be held in statics made before it (and so
// destroyed after it) or destroyed after the application object.
SettingsWatch &settingsWatch()
{
    static SettingsWatch *const w = new SettingsWatch;
    return *w;
}

// The application object whose event loop runs in this thread, else null.
QCoreApplication *loopHere()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() ? app : nullptr;
}

// A stamp of a text setting (with the stamp of any of them).
void raise(SettingsWatch &w, std::uint32_t &stamp)
{
    ++stamp;
    ++w.stamps.any;
}

// Whether the stamp moved.
bool lookAtDNOrder(SettingsWatch &w)
{
    const std::uint32_t dnOrder = DNAttributes::orderStamp();
    if (dnOrder == w.dnOrder) {
        return false;
    }
    w.dnOrder = dnOrder;
    raise(w, w.stamps.dnOrder);
    return true;
}

// Every model whose texts were written at older settings tells its views and proxies so.
void announceSettings()
{
    SettingsWatch &w = settingsWatch();
    w.announcementPostedTo = nullptr;
    lookAtDNOrder(w);
    // A copy: a model deleted by a view's reaction leaves the list.
    const std::vector<KeyRowListener *> listeners = w.listeners;
    for (KeyRowListener *listener : listeners) {
        if (std::find(w.listeners.begin(), w.listeners.end(), listener) != w.listeners.end()) {
            listener->tell(w.stamps);
        }
    }
}

// A stamp moved while a text was asked for (or a setting was set): the models announce it from
// the event loop, never from within a request.
void announceLater()
{
    SettingsWatch &w = settingsWatch();
    QCoreApplication *app = loopHere();
    if (!app || w.listeners.empty() || w.announcementPostedTo == app) {
        return;
    }
    w.announcementPostedTo = app;
    QMetaObject::invokeMethod(app, &announceSettings, Qt::QueuedConnection);
}

// Sees the system's locale change (its data changes in place, so that QLocale() compares equal).
class LocaleChangeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != QCoreApplication::instance()) {
            return false;
        }
        if (event->type() == QEvent::LocaleChange) {
            SettingsWatch &w = settingsWatch();
            raise(w, w.stamps.locale);
            w.looked = false;
            announceLater();
        } else if (event->type() == QEvent::ApplicationFontChange) {
            SettingsWatch &w = settingsWatch();
            ++w.fontLook;
            ++w.stamps.font;
            announceLater();
        }
        return false;
    }
};

// Whether a stamp moved.
bool lookAtLocaleAndTimeZone(SettingsWatch &w)
{
    const QLocale locale;
    // A locale changed in place keeps its data's address: its name and date formats tell.
    const QString name = locale.name();
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    bool moved = false;
    if (w.lookedOnce
        && (!(locale == w.locale) || name != w.localeName || shortFormat != w.shortDateFormat
            || longFormat != w.longDateFormat)) {
        raise(w, w.stamps.locale);
        moved = true;
    }
    w.locale = locale;
    w.localeName = name;
    w.shortDateFormat = shortFormat;
    w.longDateFormat = longFormat;
    // The C library's time-zone data, read here once instead of with every conversion (see
    // localDay()).
    tzset();
    QByteArray zone = QTimeZone::systemTimeZoneId();
    if (w.lookedOnce && zone != w.timeZone) {
        raise(w, w.stamps.timeZone);
        moved = true;
    }
    w.timeZone = std::move(zone);
    // The colour scheme decides whether rows show the filters' colours.
    const bool highContrast = SystemInfo::isHighContrastColorSchemeInUse();
    if (w.lookedOnce && highContrast != w.highContrast) {
        ++w.stamps.look;
        moved = true;
    }
    w.highContrast = highContrast;
    w.lookedOnce = true;
    return moved;
}

// The end of a pass of the event loop in which texts were asked for: the next request looks at
// the settings again, and a change made since is announced now, before views paint again. It does
// not post itself again: only a request does.
void endOfPass()
{
    SettingsWatch &w = settingsWatch();
    w.endOfPassPostedTo = nullptr;
    w.looked = false;
    ++w.fontLook;
    const bool dnOrderMoved = lookAtDNOrder(w);
    if (lookAtLocaleAndTimeZone(w) || dnOrderMoved) {
        announceSettings();
    }
}

// Starts counting the changes of the current key cache (the one isRemoteKey asks).
void watchKeyCache()
{
    Stamps &s = stamps();
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    if (s.cache == cache.get()) {
        return;
    }
    ++s.keyCache;
    s.cache = cache.get();
    const auto changed = [] { ++stamps().keyCache; };
    QObject::connect(cache.get(), &KeyCache::keysMayHaveChanged, cache.get(), changed);
    QObject::connect(cache.get(), &KeyCache::keyListingDone, cache.get(), changed);
}

// The local day of an engine time (unsigned 32-bit seconds; 0 is "never" or "unknown"), the
// same as QDateTime::fromSecsSinceEpoch(time).date(). That conversion has the C library read the
// time-zone data again each time (a file system call per date); here it is read once each time
// the settings are looked at, which is when a change of the time zone is followed.
QDate localDay(time_t time)
{
    if (time == 0) {
        return {};
    }
    const auto seconds = qint64(static_cast<quint32>(time));
    const auto t = time_t(seconds);
    tm local = {};
    if (localtime_r(&t, &local)) {
        return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
    return QDateTime::fromSecsSinceEpoch(seconds).date();
}

// Whether the key's expiry text depends on what the key cache holds (a key it does not hold that
// does not say when it expires shows "unknown").
bool expiryDependsOnKeyCache(const GpgME::Key &key)
{
    return key.subkey(0).expirationTime() == 0 && key.keyListMode() != GpgME::Extern;
}

QString remarksOf(const GpgME::Key &key, const std::vector<GpgME::Key> &remarkKeys)
{
    GpgME::Error error;
    const std::vector<std::string> remarks = key.userID(0).remarks(remarkKeys, error);
    QStringList texts;
    texts.reserve(remarks.size());
    for (const std::string &remark : remarks) {
        texts.push_back(QString::fromStdString(remark));
    }
    return texts.join(QStringLiteral("; "));
}

// The engine record a key's handle points to, or null: gpgme++ keeps the record's address to
// itself, and a request that works through many rows fetches the records ahead from it. The
// handle is a shared pointer to the record, laid out as its two pointers with the record's first;
// that is checked once, on a handle made here of a record of its own.
gpgme_key_t engineRecordOf(const GpgME::Key &key)
{
    static_assert(sizeof(GpgME::Key) == 2 * sizeof(void *));
    static const bool laidOut = [] {
        static _gpgme_key probe = {};
        // Held by gpgme's count: the handle's release leaves the record as it was.
        probe._refs = 1;
        const GpgME::Key handle(&probe, true);
        void *words[2];
        std::memcpy(words, static_cast<const void *>(&handle), sizeof words);
        return words[0] == &probe;
    }();
    if (!laidOut) {
        return nullptr;
    }
    void *words[2];
    std::memcpy(words, static_cast<const void *>(&key), sizeof words);
    return static_cast<gpgme_key_t>(words[0]);
}

// Calls use(id) with the text of each user ID in turn (as UserID::id() gives it), straight from
// the engine record where it can be read: a new listing's search texts are made for every key.
template<typename Use>
void forEachUserIDText(const GpgME::Key &key, const Use &use)
{
    if (const gpgme_key_t record = engineRecordOf(key)) {
        for (gpgme_user_id_t userID = record->uids; userID; userID = userID->next) {
            use(QByteArrayView(userID->uid));
        }
        return;
    }
    for (unsigned int i = 0, count = key.numUserIDs(); i < count; ++i) {
        use(QByteArrayView(key.userID(i).id()));
    }
}

// The user IDs folded as foldedForSearch(userIDSearchText()) folds them, separated by a null
// character. Most user IDs are ASCII, whose folding only lowers the letters A to Z: when all are,
// the text is written at once straight from the engine's bytes.
QString searchTextOf(const GpgME::Key &key)
{
    qsizetype size = -1;
    bool ascii = true;
    forEachUserIDText(key, [&](QByteArrayView id) {
        size += id.size() + 1;
        ascii = ascii && std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
    if (size < 0) {
        return {};
    }
    if (!ascii) {
        QString text;
        for (unsigned int i = 0, count = key.numUserIDs(); i < count; ++i) {
            if (i > 0) {
                text += QChar(0);
            }
            text += foldedForSearch(userIDSearchText(key.userID(i)));
        }
        return text;
    }
    // ASCII is Latin-1: each user ID is converted at once, and the whole text lowered in place.
    QString text;
    text.reserve(size);
    bool first = true;
    forEachUserIDText(key, [&](QByteArrayView id) {
        if (!first) {
            text += QChar(0);
        }
        first = false;
        text += QLatin1StringView(id);
    });
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    std::transform(begin, begin + text.size(), begin,
        [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    return text;
}

bool isUpperHex(const char *s)
{
    return !s || s[std::strspn(s, "0123456789ABCDEF")] == '\0';
}

bool fingerprintsAreUpperHex(const GpgME::Key &key)
{
    if (const gpgme_key_t record = engineRecordOf(key)) {
        for (gpgme_subkey_t subkey = record->subkeys; subkey; subkey = subkey->next) {
            if (!isUpperHex(subkey->fpr)) {
                return false;
            }
        }
        return true;
    }
    for (unsigned int i = 0, n = key.numSubkeys(); i < n; ++i) {
        if (!isUpperHex(key.subkey(i).fingerprint())) {
            return false;
        }
    }
    return true;
}

QString computeText(const GpgME::Key &key, KeyRowRecord::Text which, const std::vector<GpgME::Key> &remarkKeys)
{
    using Text = KeyRowRecord::Text;
    switch (which) {
    case Text::Name:
        return Formatting::prettyName(key);
    case Text::EMail:
        // A key without fingerprint has no address, as it had no entry in a cache by identity.
        return key.primaryFingerprint() ? Formatting::prettyEMail(key) : QString();
    case Text::Fingerprint:
        return Formatting::prettyID(key.primaryFingerprint());
    case Text::Summary:
        return Formatting::summaryLine(key);
    case Text::Tags:
        return remarksOf(key, remarkKeys);
    case Text::SearchText:
        return searchTextOf(key);
    case Text::ValidFrom:
        return Formatting::creationDateString(key);
    case Text::ValidUntil:
        // A view asks while it paints: the remote-key test must not wait for the key cache.
        return Formatting::expirationDateString(key, {}, KeyCacheWait::DoNotWait);
    case Text::Protocol:
        return Formatting::type(key);
    case Text::CertificationTrust:
        return Formatting::ownerTrustShort(key.ownerTrust());
    case Text::Origin:
        return Formatting::origin(key.origin());
    case Text::LastUpdate:
        return Formatting::dateString(key.lastUpdate());
    case Text::Status:
        return Formatting::complianceStringShort(key);
    case Text::Algorithm:
        return Formatting::prettyAlgorithmName(key.subkey(0).algoName());
    case Text::TextCount:
        break;
    }
    return {};
}

QDate computeDate(const GpgME::Key &key, KeyRowRecord::Date which)
{
    switch (which) {
    case KeyRowRecord::Created:
        return localDay(key.subkey(0).creationTime());
    case KeyRowRecord::Expires:
        return localDay(key.subkey(0).expirationTime());
    case KeyRowRecord::Updated:
        return localDay(key.lastUpdate());
    case KeyRowRecord::DateCount:
        break;
    }
    return {};
}

constexpr qsizetype keyIDLength = 19;

// The keys of KeyRowRecords::m_wordIds: what a shared text is, and the value it follows from.
enum class Word : std::uint64_t {
    Protocol = 1,
    Trust,
    Origin,
    Compliance,
    Day,
    SummaryDetails,
};

std::uint64_t wordKey(Word word, std::uint64_t value)
{
    return (std::uint64_t(word) << 56) | value;
}

std::uint64_t wordKey(Word word, int value)
{
    return wordKey(word, std::uint64_t(static_cast<std::uint32_t>(value)));
}

bool sameAppearance(const KeyRowAppearance &lhs, const KeyRowAppearance &rhs)
{
    return lhs.font == rhs.font && lhs.monospaceFont == rhs.monospaceFont && lhs.foreground == rhs.foreground
        && lhs.background == rhs.background && lhs.icon.cacheKey() == rhs.icon.cacheKey();
}

} // namespace

QString Vemo::keySearchText(const GpgME::Key &key)
{
    return searchTextOf(key);
}

bool Vemo::keyFingerprintsAreUpperHex(const GpgME::Key &key)
{
    return fingerprintsAreUpperHex(key);
}

QString Vemo::userIDSearchText(const GpgME::UserID &userID)
{
    return QGpgME::fromEngineText(userID.id());
}

QString Vemo::foldedForSearch(QStringView text)
{
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded += QChar(QChar::highSurrogate(f));
            folded += QChar(QChar::lowSurrogate(f));
        } else {
            folded += QChar(char16_t(f));
        }
    }
    return folded;
}

std::uint32_t KeyRowStamps::appearance()
{
    Stamps &s = stamps();
    KeyFilterManager *manager = KeyFilterManager::instance();
    if (s.manager != manager) {
        ++s.appearance;
        s.manager = manager;
        QObject::connect(manager->model(), &QAbstractItemModel::modelReset, manager, [] {
            ++stamps().appearance;
            ++settingsWatch().stamps.look;
            announceLater();
        });
    }
    return s.appearance;
}

std::uint32_t KeyRowStamps::keyCache()
{
    Stamps &s = stamps();
    // Without a cache to watch, nothing worked out earlier can be trusted.
    if (!s.cache) {
        ++s.keyCache;
    }
    return s.keyCache;
}

const KeyRowStamps::Settings &KeyRowStamps::settings()
{
    SettingsWatch &w = settingsWatch();
    // Asked for most texts of every row: within a pass of the loop of the thread that looked
    // already (its end still pending, so its application object lives), only the attribute order
    // is looked at. The thread is told by its handle, which is read without a call.
    if (w.looked && w.endOfPassPostedTo && w.passThread == QThread::currentThreadId()) {
        if (lookAtDNOrder(w)) {
            announceLater();
        }
        return w.stamps;
    }
    // Within a request: the announcement follows from the event loop.
    bool moved = lookAtDNOrder(w);
    QCoreApplication *app = loopHere();
    // A pass ends with its end event, or with the application object that was to run it.
    if (!w.looked || w.endOfPassPostedTo != app) {
        moved = lookAtLocaleAndTimeZone(w) || moved;
        // Without an event loop to end a pass, every request looks.
        if (app) {
            w.looked = true;
            if (w.endOfPassPostedTo != app) {
                w.endOfPassPostedTo = app;
                w.passThread = QThread::currentThreadId();
                QMetaObject::invokeMethod(app, &endOfPass, Qt::QueuedConnection);
            }
            if (!w.localeChanges) {
                w.localeChanges = new LocaleChangeFilter(app);
                app->installEventFilter(w.localeChanges);
                // The font's change is sent as an event only by a GUI application.
                w.fontChangesSeen = qobject_cast<QGuiApplication *>(app) != nullptr;
            }
        }
    }
    if (moved) {
        announceLater();
    }
    return w.stamps;
}

void KeyRowStamps::newListing()
{
    SettingsWatch &w = settingsWatch();
    w.looked = false;
    ++w.fontLook;
}

std::uint32_t KeyRowStamps::applicationFontLook()
{
    SettingsWatch &w = settingsWatch();
    // Asked for every font of every row: when the font's change is seen and the end of this pass
    // is pending, nothing more is needed.
    if (w.fontChangesSeen && w.localeChanges && w.endOfPassPostedTo) {
        return w.fontLook;
    }
    settings();
    if (!w.fontChangesSeen || !w.localeChanges || !w.endOfPassPostedTo) {
        ++w.fontLook;
    }
    return w.fontLook;
}

bool KeyRowAccess::inReset(const AbstractKeyListModel &model)
{
    return model.modelResetInProgress();
}

KeyRowListener::KeyRowListener()
{
    SettingsWatch &w = settingsWatch();
    m_told = w.stamps;
    w.listeners.push_back(this);
    // The order's stamp is looked at when the announcement runs.
    DNAttributes::setOrderListener(&announceLater);
}

KeyRowListener::~KeyRowListener()
{
    std::vector<KeyRowListener *> &listeners = settingsWatch().listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void KeyRowListener::tell(const KeyRowStamps::Settings &now)
{
    std::uint8_t moved = 0;
    if (now.dnOrder != m_told.dnOrder) {
        moved |= KeyRowInputs::DNOrder;
    }
    if (now.locale != m_told.locale) {
        moved |= KeyRowInputs::Locale;
    }
    if (now.timeZone != m_told.timeZone) {
        moved |= KeyRowInputs::TimeZone;
    }
    if (now.look != m_told.look) {
        moved |= KeyRowInputs::Look;
    }
    if (now.font != m_told.font) {
        moved |= KeyRowInputs::Font;
    }
    m_told = now;
    if (moved != 0) {
        inputsMoved(moved);
    }
}

KeyRowRecords::KeyRowRecords() = default;

KeyRowRecords::~KeyRowRecords() = default;

void KeyRowRecords::inputsMoved(std::uint8_t inputs)
{
    if (!m_model || KeyRowAccess::inReset(*m_model)) {
        return;
    }
    // A text setting: every column and role (the tool tips of all columns show the name and the
    // dates). A look alone: the roles it gives.
    QList<int> roles;
    if (!(inputs & KeyRowInputs::textSettings)) {
        roles = {Qt::FontRole};
        if (inputs & KeyRowInputs::Look) {
            roles << Qt::BackgroundRole << Qt::ForegroundRole << Qt::DecorationRole;
        }
    }
    // A reaction to an announcement may delete the model (a window that closes on a change) or
    // change its rows: the model is looked at anew after each one.
    const QPointer<AbstractKeyListModel> model = m_model;
    // Tells whether the model is still there.
    const std::function<bool(const QPersistentModelIndex &)> announceBelow
        = [&model, &roles, &announceBelow](const QPersistentModelIndex &parent) {
              const bool topLevel = !parent.isValid();
              const int rows = model->rowCount(parent);
              if (rows == 0) {
                  return true;
              }
              Q_EMIT model->dataChanged(model->index(0, 0, parent),
                  model->index(rows - 1, AbstractKeyListModel::ColumnCount - 1, parent), roles);
              for (int row = 0; model && (topLevel || parent.isValid()); ++row) {
                  const QModelIndex index = model->index(row, 0, parent);
                  if (!index.isValid()) {
                      break;
                  }
                  if (model->hasChildren(index) && !announceBelow(index)) {
                      return false;
                  }
              }
              return !model.isNull();
          };
    announceBelow({});
}

KeyRowRecord &KeyRowRecords::of(const GpgME::Key &key) const
{
    const void *identity = key.primaryFingerprint();
    if (m_last && identity == m_lastIdentity) {
        return *m_last;
    }
    if (!identity) {
        // Nothing to find it by again: worked out for this request only.
        m_unfound = std::make_unique<KeyRowRecord>(key);
        return *m_unfound;
    }
    auto it = m_records.find(identity);
    if (it == m_records.end()) {
        it = m_records.try_emplace(identity, key).first;
    }
    m_lastIdentity = identity;
    m_last = &it->second;
    return *m_last;
}

void KeyRowRecords::remember(const QModelIndex &index, KeyRowRecord &record) const
{
    if (index.internalId() != 0 || index.row() < 0 || &record == m_unfound.get()) {
        return;
    }
    const auto row = std::size_t(index.row());
    if (row >= m_byRow.size()) {
        // Room for all key rows at once (a filter or a sort asks for every one of them in turn),
        // filled only as far as the rows asked for (a view asks for the first few).
        if (m_topLevelKeys && m_byRow.capacity() < m_topLevelKeys->size()) {
            m_byRow.reserve(m_topLevelKeys->size());
        }
        m_byRow.resize(row + 1, nullptr);
    }
    m_byRow[row] = &record;
}

const GpgME::Key *KeyRowRecords::topLevelKey(const QModelIndex &index) const
{
    const auto row = std::size_t(index.row());
    if (!m_topLevelKeys || index.internalId() != 0 || !index.isValid() || row >= m_topLevelKeys->size()
        || index.column() >= AbstractKeyListModel::ColumnCount) {
        return nullptr;
    }
    const GpgME::Key &key = (*m_topLevelKeys)[row];
    return key.isNull() ? nullptr : &key;
}

void KeyRowRecords::prefetchAhead(int row, int distance) const
{
    if (!m_topLevelKeys || row < 0 || distance <= 0) {
        return;
    }
    const std::vector<GpgME::Key> &keys = *m_topLevelKeys;
    const auto at
        = [&keys](std::size_t r) -> gpgme_key_t { return r < keys.size() ? engineRecordOf(keys[r]) : nullptr; };
    const auto step = std::size_t(distance);
    const auto first = std::size_t(row);
    // Furthest ahead: the key's own engine record and the count of its handle, which the row's
    // record raises when it takes a copy of the handle. A prefetch is only a hint: an address
    // that is not one costs nothing but the hint, so the handle is read as the two pointers it
    // is made of without relying on it.
    if (first + 4 * step < keys.size()) {
        const GpgME::Key &key = keys[first + 4 * step];
        const void *handle[2];
        std::memcpy(handle, static_cast<const void *>(&key), sizeof handle);
        __builtin_prefetch(handle[0]);
        __builtin_prefetch(handle[1], 1);
    }
    // Then what the key's record points to, read from the record fetched a step before.
    if (const gpgme_key_t key = at(first + 3 * step)) {
        __builtin_prefetch(key->subkeys);
        __builtin_prefetch(key->uids);
        __builtin_prefetch(key->fpr);
    }
    if (const gpgme_key_t key = at(first + 2 * step)) {
        if (const gpgme_subkey_t subkey = key->subkeys) {
            __builtin_prefetch(subkey->fpr);
            __builtin_prefetch(subkey->next);
        }
        if (const gpgme_user_id_t userID = key->uids) {
            __builtin_prefetch(userID->uid);
            __builtin_prefetch(userID->next);
        }
    }
    if (const gpgme_key_t key = at(first + step)) {
        if (const gpgme_subkey_t subkey = key->subkeys; subkey && subkey->next) {
            __builtin_prefetch(subkey->next->fpr);
        }
    }
}

void KeyRowRecords::rowsChanged() const
{
    m_byRow.clear();
}

std::uint32_t KeyRowRecords::share(const QString &text) const
{
    const auto it = m_sharedTextIds.constFind(text);
    if (it != m_sharedTextIds.constEnd()) {
        return *it;
    }
    const auto id = std::uint32_t(m_sharedTexts.size());
    m_sharedTexts.push_back(text);
    m_sharedTextIds.insert(text, id);
    return id;
}

void KeyRowRecords::followSettings() const
{
    const KeyRowStamps::Settings &now = KeyRowStamps::settings();
    if (now.any == m_settings.any) {
        return;
    }
    std::uint8_t changed = 0;
    if (now.dnOrder != m_settings.dnOrder) {
        changed |= KeyRowInputs::DNOrder;
    }
    if (now.locale != m_settings.locale) {
        changed |= KeyRowInputs::Locale;
    }
    if (now.timeZone != m_settings.timeZone) {
        changed |= KeyRowInputs::TimeZone;
    }
    m_settings = now;
    if (changed & KeyRowInputs::Locale) {
        m_wordIds.clear();
    }
    std::uint32_t stale = 0;
    for (int text = 0; text < KeyRowRecord::TextCount; ++text) {
        if (KeyRowRecord::inputsOf(KeyRowRecord::Text(text)) & changed) {
            stale |= 1u << text;
        }
    }
    for (int date = 0; date < KeyRowRecord::DateCount; ++date) {
        if (KeyRowRecord::inputsOf(KeyRowRecord::Date(date)) & changed) {
            stale |= 1u << (int(KeyRowRecord::TextCount) + date);
        }
    }
    if (stale == 0) {
        return;
    }
    // Rare (a setting changed): every record at once, the retired ones too.
    for (Map *map : {&m_records, &m_retired}) {
        for (auto &[identity, record] : *map) {
            record.known &= ~stale;
        }
    }
}

const QString &KeyRowRecords::text(
    KeyRowRecord &record, KeyRowRecord::Text which, const std::vector<GpgME::Key> &remarkKeys) const
{
    // A text of the record's own that comes from the key alone needs no look at the settings (a
    // filter asks for the search texts of every key): any other request looks before it reads.
    if (which >= KeyRowRecord::FirstShared || KeyRowRecord::inputsOf(which) != 0) {
        followSettings();
    }
    const std::uint32_t bit = 1u << which;
    if ((record.known & bit) && which == KeyRowRecord::ValidUntil && record.expiryStamp != 0
        && record.expiryStamp != KeyRowStamps::keyCache()) {
        record.known &= ~bit;
    }
    if (!(record.known & bit)) {
        if (which == KeyRowRecord::ValidUntil && expiryDependsOnKeyCache(record.key)) {
            watchKeyCache();
            record.expiryStamp = KeyRowStamps::keyCache();
        }
        if (which == KeyRowRecord::SearchText) {
            if (fingerprintsAreUpperHex(record.key)) {
                record.known |= KeyRowRecord::UpperHexFingerprints;
            }
            if (record.key.keyListMode() & GpgME::SignatureNotations) {
                record.known |= KeyRowRecord::SignatureNotations;
            }
        }
        m_tagsKept = m_tagsKept || which == KeyRowRecord::Tags;
        if (which < KeyRowRecord::FirstShared) {
            record.own[which] = ownText(record, which);
        } else {
            record.shared[which - KeyRowRecord::FirstShared] = sharedText(record, which, remarkKeys);
        }
        record.known |= bit;
    }
    return which < KeyRowRecord::FirstShared ? record.own[which]
                                             : m_sharedTexts[record.shared[which - KeyRowRecord::FirstShared]];
}

template<typename Make>
std::uint32_t KeyRowRecords::shareWord(std::uint64_t key, const Make &make) const
{
    if (const auto it = m_wordIds.find(key); it != m_wordIds.end()) {
        return it->second;
    }
    const std::uint32_t id = share(make());
    m_wordIds.emplace(key, id);
    return id;
}

QString KeyRowRecords::ownText(KeyRowRecord &record, KeyRowRecord::Text which) const
{
    using Text = KeyRowRecord::Text;
    const GpgME::Key &key = record.key;
    if (which == Text::Name) {
        // As prettyName(key), which the summary line follows.
        bool shownWhole = false;
        QString name = Formatting::prettyName(key.userID(0), shownWhole);
        record.known = shownWhole ? record.known | KeyRowRecord::FirstUserIDShownWhole
                                  : record.known & ~KeyRowRecord::FirstUserIDShownWhole;
        return name;
    }
    // A key without fingerprint has no e-mail text of its own to build on.
    if (which != Text::Summary || !key.primaryFingerprint()) {
        return computeText(key, which, {});
    }
    // The summary line from the texts of the other columns; its details once per listing for
    // the keys that share their compliance word, protocol and creation day.
    const QString &name = text(record, Text::Name);
    const QString &email = text(record, Text::EMail);
    text(record, Text::ValidFrom);
    text(record, Text::Status);
    const std::uint64_t details = (std::uint64_t(record.shared[Text::ValidFrom - Text::FirstShared]) << 8)
        | (std::uint64_t(record.complianceWord) << 3) | (std::uint64_t(key.protocol()) & 7);
    const std::uint32_t id = shareWord(wordKey(Word::SummaryDetails, details), [&] {
        return Formatting::summaryLineDetails(
            text(record, Text::Status), text(record, Text::Protocol), text(record, Text::ValidFrom));
    });
    return Formatting::summaryLine(Formatting::nameAndEmailForSummaryLine(
                                       key.userID(0), name, email, record.known & KeyRowRecord::FirstUserIDShownWhole),
        m_sharedTexts[id]);
}

std::uint32_t KeyRowRecords::sharedText(
    KeyRowRecord &record, KeyRowRecord::Text which, const std::vector<GpgME::Key> &remarkKeys) const
{
    using Text = KeyRowRecord::Text;
    const GpgME::Key &key = record.key;
    switch (which) {
    case Text::Protocol:
        return shareWord(wordKey(Word::Protocol, int(key.protocol())), [&key] { return Formatting::type(key); });
    case Text::CertificationTrust:
        return shareWord(wordKey(Word::Trust, int(key.ownerTrust())),
            [&key] { return Formatting::ownerTrustShort(key.ownerTrust()); });
    case Text::Origin:
        return shareWord(wordKey(Word::Origin, int(key.origin())), [&key] { return Formatting::origin(key.origin()); });
    case Text::Status: {
        const Formatting::ComplianceWord word = Formatting::complianceWordShort(key);
        record.complianceWord = std::uint8_t(word);
        return shareWord(wordKey(Word::Compliance, int(word)), [word] { return Formatting::complianceWordText(word); });
    }
    case Text::ValidUntil:
        // A key that says when it expires shows the day, as expirationDateString() gives it.
        if (const GpgME::Subkey subkey = key.subkey(0); !subkey.neverExpires() && subkey.expirationTime() != 0) {
            return shareDay(date(record, KeyRowRecord::Expires));
        }
        return share(computeText(key, which, remarkKeys));
    case Text::ValidFrom:
    case Text::LastUpdate:
        // The text of the row's date, as creationDateString() and dateString(lastUpdate()) give it.
        return shareDay(date(record, which == Text::ValidFrom ? KeyRowRecord::Created : KeyRowRecord::Updated));
    default:
        return share(computeText(key, which, remarkKeys));
    }
}

std::uint32_t KeyRowRecords::shareDay(const QDate &day) const
{
    if (!day.isValid()) {
        return share(Formatting::dateString(day));
    }
    return shareWord(wordKey(Word::Day, std::uint64_t(day.toJulianDay()) & 0xffffffffu),
        [&day] { return Formatting::dateString(day); });
}

QDate KeyRowRecords::date(KeyRowRecord &record, KeyRowRecord::Date which) const
{
    followSettings();
    const std::uint32_t bit = 1u << (int(KeyRowRecord::TextCount) + int(which));
    if (!(record.known & bit)) {
        const QDate date = computeDate(record.key, which);
        // The engine's times end in 2106: every date fits.
        record.days[which] = date.isValid() ? std::int32_t(date.toJulianDay()) : KeyRowRecord::nullDay;
        record.known |= bit;
    }
    const std::int32_t day = record.days[which];
    return day == KeyRowRecord::nullDay ? QDate() : QDate::fromJulianDay(day);
}

QString KeyRowRecords::keyID(KeyRowRecord &record) const
{
    if (!(record.known & KeyRowRecord::KeyIDKnown)) {
        // A key ID of 16 digits in four groups, at the end of the fingerprint's text.
        const GpgME::Key &key = record.key;
        if (Formatting::prettyIDEndsWithID(key.primaryFingerprint(), key.keyID()) == keyIDLength) {
            record.known |= KeyRowRecord::KeyIDEndsFingerprint;
        }
        record.known |= KeyRowRecord::KeyIDKnown;
    }
    if (record.known & KeyRowRecord::KeyIDEndsFingerprint) {
        return text(record, KeyRowRecord::Fingerprint).right(keyIDLength);
    }
    return Formatting::prettyID(record.key.keyID());
}

std::uint32_t KeyRowRecords::share(const KeyRowAppearance &appearance) const
{
    // Keys show in few distinct ways: the list stays short.
    for (std::size_t i = 0; i < m_appearances.size(); ++i) {
        if (sameAppearance(m_appearances[i], appearance)) {
            return std::uint32_t(i);
        }
    }
    m_appearances.push_back(appearance);
    return std::uint32_t(m_appearances.size() - 1);
}

const QFont &KeyRowRecords::font(KeyRowRecord &record, bool monospace) const
{
    // The fonts build on the application's default font: a change of it starts a new epoch. It
    // is made anew only when it may have moved, not for every request.
    if (const std::uint32_t look = KeyRowStamps::applicationFontLook(); look != m_fontLook) {
        m_fontLook = look;
        if (QFont base; !(base == m_baseFont)) {
            m_baseFont = std::move(base);
            m_appearances.clear();
            m_appearanceByMatches.clear();
            ++m_appearanceEpoch;
        }
    }
    const KeyRowAppearance &look = appearance(record);
    return monospace ? look.monospaceFont : look.font;
}

const KeyRowAppearance &KeyRowRecords::appearance(KeyRowRecord &record) const
{
    if (const std::uint32_t stamp = KeyRowStamps::appearance(); m_appearancesStamp != stamp) {
        m_appearancesStamp = stamp;
        m_appearances.clear();
        m_appearanceByMatches.clear();
        ++m_appearanceEpoch;
    }
    if (record.appearanceStamp != m_appearanceEpoch) {
        const KeyFilterManager *manager = KeyFilterManager::instance();
        // One pass over the filters finds the keys that look alike.
        const std::optional<std::uint64_t> matches = manager->appearanceMatches(record.key);
        if (matches) {
            if (const auto it = m_appearanceByMatches.find(*matches); it != m_appearanceByMatches.end()) {
                record.appearance = it->second;
                record.appearanceStamp = m_appearanceEpoch;
                return m_appearances[record.appearance];
            }
        }
        KeyRowAppearance appearance;
        appearance.font = manager->font(record.key, QFont());
        if (!m_monospaceBase) {
            m_monospaceBase.emplace(QStringLiteral("monospace"));
        }
        appearance.monospaceFont = manager->font(record.key, *m_monospaceBase);
        appearance.foreground = manager->fgColor(record.key);
        appearance.background = manager->bgColor(record.key);
        appearance.icon = manager->icon(record.key);
        record.appearance = share(appearance);
        record.appearanceStamp = m_appearanceEpoch;
        if (matches) {
            m_appearanceByMatches.emplace(*matches, record.appearance);
        }
    }
    return m_appearances[record.appearance];
}

void KeyRowRecords::forget(const GpgME::Key &key)
{
    rowsChanged();
    const void *identity = key.primaryFingerprint();
    if (identity == m_lastIdentity) {
        m_last = nullptr;
        m_lastIdentity = nullptr;
    }
    m_records.erase(identity);
}

void KeyRowRecords::retire()
{
    KeyRowStamps::newListing();
    rowsChanged();
    m_wordIds.clear();
    m_last = nullptr;
    m_lastIdentity = nullptr;
    // The tags come from the model's remark keys, which may have changed since: they are worked
    // out again after every clear of the keys.
    if (m_tagsKept) {
        constexpr std::uint32_t tags = 1u << KeyRowRecord::Tags;
        for (auto &[identity, record] : m_records) {
            record.known &= ~tags;
        }
        m_tagsKept = false;
    }
    const std::size_t kept = m_records.size();
    if (m_retired.empty()) {
        m_retired.swap(m_records);
    } else {
        m_retired.merge(m_records);
        m_records.clear();
    }
    // A reset mostly brings back as many keys as it let go of: their records are made without
    // rehashing as they come.
    m_records.reserve(kept);
}

void KeyRowRecords::adopt(const GpgME::Key &key)
{
    if (m_retired.empty()) {
        return;
    }
    if (auto node = m_retired.extract(key.primaryFingerprint())) {
        m_records.insert(std::move(node));
    }
}

void KeyRowRecords::endOfReset()
{
    rowsChanged();
    // Also lets go of the buckets.
    Map().swap(m_retired);
    if (m_records.empty()) {
        m_sharedTexts.clear();
        m_sharedTextIds.clear();
        m_wordIds.clear();
    }
}
