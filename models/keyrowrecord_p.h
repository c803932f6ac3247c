#pragma once

// What the rows of a key list model show, kept per key record so that painting, sorting and
// filtering read ready values instead of formatting them again on every request.
//
// A record belongs to one engine record of a key (found by the address of the fingerprint inside
// that record; the record holds a handle on it, so the address cannot be reused while the record
// lives; a key without fingerprint is worked out for every request). A newer listing of a key is
// a new engine record and gets a new record, so a changed key is never shown from an old record. Each value is worked
// out on its first request (a view asks for the rows it paints, a sort for one column of every row) and kept until the
// model lets go of the key: across the model's own resets as long as the listing brings the same engine records back.
//
// What a kept value comes from besides the key record is named once, in KeyRowInputs below, and
// counted by a stamp in KeyRowStamps; a value worked out at another count of one of its inputs is
// worked out again when it is read.

#include <QColor>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QModelIndex>
#include <QString>

#include <gpgme++/key.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Vemo {

// Counters of the changes that the records cannot see in a key. Each is raised when its cause
// changes; a value worked out at another count is worked out again.
namespace KeyRowStamps {
// The key filters (reloaded, or replaced by a new filter manager).
std::uint32_t appearance();
// The contents of the process-wide key cache.
std::uint32_t keyCache();

// The settings texts are written with. The distinguished-name attribute order is followed at
// once; the default locale (QLocale::setDefault(), or the system's on QEvent::LocaleChange) and the
// system time zone (its id: TZ and tzset(), or the system's setting) are looked at on the first
// request after the application's event loop ran, at the end of each pass of the loop in which
// texts were asked for, and after the model's keys were set or reloaded. When one of them moves,
// every model with rows announces it once from the event loop (a dataChanged over all its rows
// and columns), so that sorting and filtering proxies and views follow. The looks are counted
// the same way: the key filters' (a reload of the filter manager), whether the high-contrast
// colour scheme is in use (looked at with the locale) and the application's default font (its
// change event).
struct Settings
{
    std::uint32_t dnOrder = 0;
    std::uint32_t locale = 0;
    std::uint32_t timeZone = 0;
    // Raised with each of the three.
    std::uint32_t any = 0;
    std::uint32_t look = 0;
    std::uint32_t font = 0;
};
const Settings &settings();
// A new listing: the next settings() looks at the locale and the time zone again.
void newListing();
// Raised when the application's default font may have moved: with its change, at the end of a
// pass of the event loop and with a new listing (and on every call without a GUI application's
// event loop to see its change and end the pass).
std::uint32_t applicationFontLook();
} // namespace KeyRowStamps

// The inputs of the values kept for a row, besides the key record itself.
namespace KeyRowInputs {
enum Input : std::uint8_t {
    // The stamps of KeyRowStamps::Settings.
    DNOrder = 1,
    Locale = 2,
    TimeZone = 4,
    // The key cache (KeyRowStamps::keyCache()): whether it holds a key that does not say when it
    // expires ("unknown").
    CachedKeys = 8,
    // The model's remark keys: kept until the model's keys are cleared.
    RemarkKeys = 16,
    // The look of a row (font, colours, icon): the key filters (KeyRowStamps::appearance()) and
    // the colour scheme, which is looked at on every request.
    Look = 32,
    // The application's default font, which every font builds on.
    Font = 64,
};
// The inputs that the texts are written with.
constexpr std::uint8_t textSettings = DNOrder | Locale | TimeZone;
} // namespace KeyRowInputs

// What shows cells made from the inputs that KeyRowStamps::settings() counts: told once from the
// event loop after some of them moved, it announces the cells they changed. Listeners are kept in
// a list that is never destroyed, so that a listener may go after main() returned, after the
// application object and in any order with the library's other objects.
class KeyRowListener
{
public:
    KeyRowListener();
    virtual ~KeyRowListener();
    KeyRowListener(const KeyRowListener &) = delete;
    KeyRowListener &operator=(const KeyRowListener &) = delete;

    // The KeyRowInputs that moved since the listener was last told (or made).
    virtual void inputsMoved(std::uint8_t inputs) = 0;

    // Tells the listener what moved since it was last told.
    void tell(const KeyRowStamps::Settings &now);

private:
    KeyRowStamps::Settings m_told;
};

// How the key filters show a key or user ID: its font (on the default and on the monospace base
// font), colours and icon.
struct KeyRowAppearance
{
    QFont font;
    QFont monospaceFont;
    QColor foreground;
    QColor background;
    QIcon icon;
};

struct KeyRowRecord
{
    // The texts of a record, each worked out on first request.
    enum Text : std::uint8_t {
        Name,
        EMail,
        Fingerprint,
        Summary,
        // Not shown: the user IDs as the filter searches them (decoded as shown, folded for a
        // search without regard to case, separated by a null character).
        SearchText,
        // Texts that many keys share (or that few keys have), kept once per model: the record
        // holds their number.
        Tags,
        ValidFrom,
        ValidUntil,
        Protocol,
        CertificationTrust,
        Origin,
        LastUpdate,
        Status,
        Algorithm,
        TextCount,
        FirstShared = Tags,
    };
    enum Date : std::uint8_t {
        Created,
        Expires,
        Updated,
        DateCount,
    };

    // What each text and date comes from besides the key record (KeyRowInputs); a text added
    // here names its own. The user-ID rows' texts of the same kinds have the same inputs.
    static constexpr std::uint8_t inputsOf(Text which)
    {
        using namespace KeyRowInputs;
        switch (which) {
        case Name: // an X.509 subject, in the attribute order
            return DNOrder;
        case Summary: // the name and the creation date
            return DNOrder | Locale | TimeZone;
        case ValidFrom:
        case LastUpdate:
            return Locale | TimeZone;
        case ValidUntil: // and "unknown" for a key the cache does not hold
            return Locale | TimeZone | CachedKeys;
        case Tags:
            return RemarkKeys;
        default: // from the key alone (protocol, trust, origin and status in the library's language)
            return 0;
        }
    }
    // A date is the local day of an engine time.
    static constexpr std::uint8_t inputsOf(Date) { return KeyRowInputs::TimeZone; }

    explicit KeyRowRecord(const GpgME::Key &key) : key(key) { }

    GpgME::Key key;
    QString own[FirstShared];
    std::uint32_t shared[TextCount - FirstShared] = {};
    // As Julian days; nullDay for a null date.
    static constexpr std::int32_t nullDay = INT32_MIN;
    std::int32_t days[DateCount] = {};
    std::uint32_t appearance = 0;
    // The word of the Status text (Formatting::ComplianceWord), which the summary line's details
    // go by as well; noWord until the Status text is worked out.
    static constexpr std::uint8_t noWord = 0xff;
    std::uint8_t complianceWord = noWord;
    // Bits of the texts and dates worked out (dates after the texts), and the flags below.
    std::uint32_t known = 0;
    // The key ID was looked at; its text is the end of the fingerprint's (as for every key whose
    // key ID is the end of its fingerprint), so it is not kept twice.
    // With Name: the first user ID is shown whole (Formatting::prettyName()).
    static constexpr std::uint32_t FirstUserIDShownWhole = 1u << 27;
    static constexpr std::uint32_t KeyIDKnown = 1u << 28;
    static constexpr std::uint32_t KeyIDEndsFingerprint = 1u << 29;
    // With SearchText: every subkey fingerprint has only digits and upper-case letters A to F;
    // the key was listed with its signature notations (which its tags come from).
    static constexpr std::uint32_t UpperHexFingerprints = 1u << 31;
    static constexpr std::uint32_t SignatureNotations = 1u << 30;
    // The stamps the appearance and the expiry text were worked out at (0: not yet).
    std::uint32_t appearanceStamp = 0;
    std::uint32_t expiryStamp = 0;
};

class AbstractKeyListModel;

// A key's user IDs as the filter searches them: each folded (foldedForSearch(userIDSearchText())),
// separated from the next by a null character.
QString keySearchText(const GpgME::Key &key);
// Whether every fingerprint of the key there is holds only digits and the letters A to F: then a
// search of them finds only a text of hexadecimal digits.
bool keyFingerprintsAreUpperHex(const GpgME::Key &key);
// A user ID's text as the filter searches it: as the rows show user IDs (UTF-8, else Latin-1).
QString userIDSearchText(const GpgME::UserID &userID);
// The text folded code point by code point, as QString compares without regard to case: a
// case-sensitive search of a folded needle in it finds what a search without regard to case
// finds in the text.
QString foldedForSearch(QStringView text);

// The records of one model, with the texts and appearances its keys share.
class KeyRowRecords : public KeyRowListener
{
public:
    KeyRowRecords();
    ~KeyRowRecords() override;

    // The model whose rows show the records: it announces a change of the settings and looks.
    void setModel(AbstractKeyListModel *model) { m_model = model; }
    // A dataChanged over every row and column (for a look or the font, in the roles they give),
    // unless the model is in a reset.
    void inputsMoved(std::uint8_t inputs) override;

    // The record of the key's engine record, made on first request.
    KeyRowRecord &of(const GpgME::Key &key) const;

    // The model's own list of its top-level keys by row, which holds each key for as long as its
    // row stands: a request by row reads the key there instead of copying it out, and the keys of
    // the rows ahead are fetched early (prefetchAhead()).
    void setTopLevelKeys(const std::vector<GpgME::Key> *keys) { m_topLevelKeys = keys; }
    // The key of a top-level key row, or null for other rows.
    const GpgME::Key *topLevelKey(const QModelIndex &index) const;
    // A request that works through the rows in order (a filter, a view painting, a sort) asks
    // here at each row: the processor starts to fetch the engine records of the rows that follow
    // (a distance apart, in steps: each step reads what the one before fetched). A new listing's
    // records lie scattered in memory, and a row's record is otherwise read only when it is
    // needed, one wait after another.
    void prefetchAhead(int row, int distance) const;

    // The record of a top-level row as remembered since the model's rows last changed, or null.
    // Both implementations give their top-level rows, and only those, the internal id 0.
    KeyRowRecord *atRow(const QModelIndex &index) const
    {
        const auto row = std::size_t(index.row());
        return index.internalId() == 0 && row < m_byRow.size() ? m_byRow[row] : nullptr;
    }
    void remember(const QModelIndex &index, KeyRowRecord &record) const;
    // The model's rows were inserted, removed, moved or changed: what is remembered by row goes.
    void rowsChanged() const;

    // A text of the record; Tags from remarkKeys (the remarks of the first user ID).
    const QString &text(
        KeyRowRecord &record, KeyRowRecord::Text which, const std::vector<GpgME::Key> &remarkKeys = {}) const;
    QDate date(KeyRowRecord &record, KeyRowRecord::Date which) const;
    QString keyID(KeyRowRecord &record) const;
    const KeyRowAppearance &appearance(KeyRowRecord &record) const;
    // The font on the default or the monospace base font.
    const QFont &font(KeyRowRecord &record, bool monospace) const;

    // The key's record goes (the model lets go of the key, or shows a change of it).
    void forget(const GpgME::Key &key);
    // The model's keys go in a reset that may bring the same engine records back: the records
    // wait until the reset ends; a key that comes back (adopt()) takes its record with it, the
    // others go with endOfReset().
    void retire();
    void adopt(const GpgME::Key &key);
    void endOfReset();

private:
    using Map = std::unordered_map<const void *, KeyRowRecord>;

    std::uint32_t share(const QString &text) const;
    std::uint32_t share(const KeyRowAppearance &appearance) const;
    // A shared text by what it is made of: see m_wordIds.
    template<typename Make>
    std::uint32_t shareWord(std::uint64_t key, const Make &make) const;
    // A text worked out: the own ones, and the shared ones as their id.
    QString ownText(KeyRowRecord &record, KeyRowRecord::Text which) const;
    std::uint32_t sharedText(
        KeyRowRecord &record, KeyRowRecord::Text which, const std::vector<GpgME::Key> &remarkKeys) const;
    // The text of a day, as Formatting::dateString() gives it.
    std::uint32_t shareDay(const QDate &day) const;
    // Drops what was worked out at older settings (KeyRowStamps::settings()).
    void followSettings() const;

    mutable Map m_records;
    mutable Map m_retired;
    // The last record asked for: a view asks for every column and role of a row in turn.
    mutable const void *m_lastIdentity = nullptr;
    mutable KeyRowRecord *m_last = nullptr;
    mutable std::unique_ptr<KeyRowRecord> m_unfound;
    // The records of the top-level rows by row; a view or a sort asks by row, and this saves
    // finding the row's key and its record for every request.
    mutable std::vector<KeyRowRecord *> m_byRow;
    const std::vector<GpgME::Key> *m_topLevelKeys = nullptr;
    // A deque: texts handed out by reference stay where they are as others are added.
    mutable std::deque<QString> m_sharedTexts;
    mutable QHash<QString, std::uint32_t> m_sharedTextIds;
    // The shared texts that follow from a small value alone: the words of a protocol, trust
    // level, origin and compliance state, the text of a day, and the details of a summary line
    // (from its compliance word, protocol and creation day). Many keys share each; it is
    // translated or formatted once per listing instead of for every key. Emptied with every
    // retire() (a new listing may come in another language) and with a change of the locale.
    mutable std::unordered_map<std::uint64_t, std::uint32_t> m_wordIds;
    // Whether some record holds tags (which a retire() drops).
    mutable bool m_tagsKept = false;
    mutable std::vector<KeyRowAppearance> m_appearances;
    // The appearance of the keys by the filters that match them (KeyFilterManager::
    // appearanceMatches()), emptied with m_appearances: each is worked out once.
    mutable std::unordered_map<std::uint64_t, std::uint32_t> m_appearanceByMatches;
    // The base font of the monospace columns, made once.
    mutable std::optional<QFont> m_monospaceBase;
    // The filters' stamp and the base font the appearances were worked out at; a change of
    // either starts a new epoch, and records of an older epoch work theirs out again.
    mutable std::uint32_t m_appearancesStamp = 0;
    mutable QFont m_baseFont;
    // KeyRowStamps::applicationFontLook() when m_baseFont was last compared.
    mutable std::uint32_t m_fontLook = 0;
    mutable std::uint32_t m_appearanceEpoch = 1;
    // The settings the records' texts and dates were worked out at.
    mutable KeyRowStamps::Settings m_settings;
    AbstractKeyListModel *m_model = nullptr;
};

// The records of a model's key rows, for the library's proxies.
struct KeyRowAccess
{
    // The record of the key row at index (column 0), or null for other rows and keys that have
    // no fingerprint to keep a record by.
    static KeyRowRecord *record(const AbstractKeyListModel &model, const QModelIndex &index);
    static const KeyRowRecords &records(const AbstractKeyListModel &model);
    static bool inReset(const AbstractKeyListModel &model);
    // The implementations hand over their list of top-level keys (see
    // KeyRowRecords::setTopLevelKeys()).
    static void setTopLevelKeys(AbstractKeyListModel &model, const std::vector<GpgME::Key> *keys);
};

} // namespace Vemo
