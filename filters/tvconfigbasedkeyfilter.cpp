/*
 * Builds a key filter from one configuration group. The constructor first reads the look: colours,
 * name, description, icon, id and font. It then reads tri-state conditions through a table that
 * maps each key to its setter, followed by ownertrust and validity level conditions found through
 * key prefixes, and finally the match contexts. Each condition it finds adds one to the
 * specificity, unless an explicit "specificity" entry replaces that count afterwards.
 */
#include <Vemo/filters/tvconfigbasedkeyfilter.h>

#include <Vemo/platform/tvconfiggroup.h>

#include <QDebug>
#include <QRegularExpression>

#include <array>
#include <utility>

using namespace Vemo;

namespace {

// The constructor calls setter through this with Set or NotSet, depending on the boolean value of
// key.
struct TriStateKey
{
    const char *key;
    void (DefaultKeyFilter::*setter)(DefaultKeyFilter::TriState);
};

// A key absent from the group leaves that condition at the filter's default. A key that is
// present, even with value false, counts as a condition and adds to the specificity.
constexpr std::array<TriStateKey, 19> triStateKeys = {{
    {"is-revoked", &DefaultKeyFilter::setRevoked},
    {"is-expired", &DefaultKeyFilter::setExpired},
    {"is-invalid", &DefaultKeyFilter::setInvalid},
    {"is-disabled", &DefaultKeyFilter::setDisabled},
    {"is-root-certificate", &DefaultKeyFilter::setRoot},
    {"can-encrypt", &DefaultKeyFilter::setCanEncrypt},
    {"can-sign", &DefaultKeyFilter::setCanSign},
    {"can-certify", &DefaultKeyFilter::setCanCertify},
    {"can-authenticate", &DefaultKeyFilter::setCanAuthenticate},
    {"has-encrypt", &DefaultKeyFilter::setHasEncrypt},
    {"has-sign", &DefaultKeyFilter::setHasSign},
    {"has-certify", &DefaultKeyFilter::setHasCertify},
    {"has-authenticate", &DefaultKeyFilter::setHasAuthenticate},
    {"is-qualified", &DefaultKeyFilter::setQualified},
    {"is-cardkey", &DefaultKeyFilter::setCardKey},
    {"has-secret-key", &DefaultKeyFilter::setHasSecret},
    {"is-openpgp-key", &DefaultKeyFilter::setIsOpenPGP},
    {"was-validated", &DefaultKeyFilter::setWasValidated},
    {"is-de-vs", &DefaultKeyFilter::setIsDeVs},
}};

// In the order they are tried: the first present key decides.
constexpr std::array<std::pair<const char *, DefaultKeyFilter::LevelState>, 4> levelPrefixes = {{
    {"is-", DefaultKeyFilter::Is},
    {"is-not-", DefaultKeyFilter::IsNot},
    {"is-at-least-", DefaultKeyFilter::IsAtLeast},
    {"is-at-most-", DefaultKeyFilter::IsAtMost},
}};

// 0 (unknown) for a word that is no level.
int levelOfWord(const QString &word)
{
    // The array index is the level number, so "marginal" gives 3 and "ultimate" gives 5. The
    // comparison is exact, and readLevel lowercases the word first.
    static constexpr std::array<const char *, 6> words
        = {"unknown", "undefined", "never", "marginal", "full", "ultimate"};
    for (std::size_t level = 0; level < words.size(); ++level) {
        if (word == QLatin1String(words[level])) {
            return static_cast<int>(level);
        }
    }
    // An unrecognised word still creates a condition: "is-validity=bogus" sets Is with reference
    // level 0.
    return 0;
}

// Reads the first present "<prefix><name>" key; returns the level state and reference level, or
// LevelDoesNotMatter when none is present.
std::pair<DefaultKeyFilter::LevelState, int> readLevel(const TvConfigGroup &group, const char *name)
{
    // Example: a group holding only "is-at-least-ownertrust=Marginal" misses the "is-ownertrust"
    // and "is-not-ownertrust" keys, then finds the third key and returns {IsAtLeast, 3}.
    for (const auto &[prefix, state] : levelPrefixes) {
        const QString key = QLatin1String(prefix) + QLatin1String(name);
        if (group.hasKey(key)) {
            return {state, levelOfWord(group.readEntry(key, QString()).toLower())};
        }
    }
    return {DefaultKeyFilter::LevelDoesNotMatter, 0};
}

KeyFilter::MatchContexts readMatchContexts(const TvConfigGroup &group)
{
    // Read with each filter of a reload, which may come when static objects are gone.
    const QRegularExpression separators(QStringLiteral("[^a-z!]+"));
    static constexpr std::array<std::pair<const char *, KeyFilter::MatchContext>, 3> words = {{
        {"any", KeyFilter::AnyMatchContext},
        {"appearance", KeyFilter::Appearance},
        {"filtering", KeyFilter::Filtering},
    }};

    // With no "match-contexts" key the value is "any". Splitting on every run of characters other
    // than lowercase letters and '!' turns "Appearance, Filtering" into the two tokens
    // "appearance" and "filtering".
    const QStringList tokens
        = group.readEntry("match-contexts", QStringLiteral("any")).toLower().split(separators, Qt::SkipEmptyParts);
    KeyFilter::MatchContexts contexts = KeyFilter::NoMatchContext;
    // Tokens are applied left to right, so a "!word" token narrows only the contexts collected
    // before it.
    for (const QString &token : tokens) {
        bool known = false;
        for (const auto &[word, value] : words) {
            if (token == QLatin1String(word)) {
                contexts |= value;
                known = true;
                break;
            }
            // "!word" keeps only what the collected contexts share with the word.
            if (token.startsWith(QLatin1Char('!')) && QStringView(token).mid(1) == QLatin1String(word)) {
                contexts &= value;
                known = true;
                break;
            }
        }
        // An unknown token is reported and otherwise ignored, and the contexts stay as they were.
        if (!known) {
            qWarning() << QStringLiteral("TvConfigBasedKeyFilter: found unknown match context '%1' in group '%2'")
                              .arg(token, group.name());
        }
    }
    // The fallback ensures the filter never ends up with no match context at all.
    if (contexts == KeyFilter::NoMatchContext) {
        qWarning() << QStringLiteral("TvConfigBasedKeyFilter: match context in group '%1' evaluates to NoMatchContext, "
                                     "replaced by AnyMatchContext")
                          .arg(group.name());
        contexts = KeyFilter::AnyMatchContext;
    }
    return contexts;
}

} // namespace

TvConfigBasedKeyFilter::TvConfigBasedKeyFilter(const TvConfigGroup &group)
{
    setFgColor(group.readEntry("foreground-color", QColor()));
    setBgColor(group.readEntry("background-color", QColor()));
    // Both the name and the id fall back to the group name when their keys are absent.
    setName(group.readEntry("Name", group.name()));
    setDescription(group.readEntry("Description", QString()));
    setIcon(group.readEntry("icon", QString()));
    setId(group.readEntry("id", group.name()));

    // When "font" is present, the italic and bold keys are not read. Strike-out is read in either
    // case.
    if (group.hasKey("font")) {
        setUseFullFont(true);
        setFont(QFont(group.readEntry("font", QString())));
    } else {
        setUseFullFont(false);
        setItalic(group.readEntry("font-italic", false));
        setBold(group.readEntry("font-bold", false));
    }
    setStrikeOut(group.readEntry("font-strikeout", false));

    for (const TriStateKey &entry : triStateKeys) {
        if (group.hasKey(entry.key)) {
            (this->*entry.setter)(group.readEntry(entry.key, false) ? Set : NotSet);
            // Every present tri-state key counts once, whatever its value.
            setSpecificity(specificity() + 1);
        }
    }

    // The level read by levelOfWord, from 0 to 5, is cast directly to the GpgME trust enum.
    if (const auto [state, level] = readLevel(group, "ownertrust"); state != LevelDoesNotMatter) {
        setOwnerTrust(state);
        setOwnerTrustReferenceLevel(static_cast<GpgME::Key::OwnerTrust>(level));
        setSpecificity(specificity() + 1);
    }
    if (const auto [state, level] = readLevel(group, "validity"); state != LevelDoesNotMatter) {
        setValidity(state);
        setValidityReferenceLevel(static_cast<GpgME::UserID::Validity>(level));
        setSpecificity(specificity() + 1);
    }

    // The explicit value replaces the counted specificity; it does not add to it. For that reason
    // this runs after all the counting.
    if (group.hasKey("specificity")) {
        setSpecificity(group.readEntry("specificity", 0u));
    }

    setMatchContexts(readMatchContexts(group));
}

TvConfigBasedKeyFilter::~TvConfigBasedKeyFilter() = default;
