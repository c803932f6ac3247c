/*
 * Decides whether a key, or a single user ID of a key, matches a filter made of tri-state and
 * level criteria, and holds the colours, font, name and icon that go with a match. All settings
 * live in one Private record that the setters fill and both matches() overloads read; nothing is
 * checked when a value is set. Each overload first checks the match context, then the revoked,
 * expired and invalid states, the key-only criteria, de-vs compliance, badness, S/MIME validity,
 * owner trust and validity, and returns false at the first failing step. With every criterion at
 * its default, the result rests on the context check alone.
 */
#include <Vemo/filters/defaultkeyfilter.h>

#include <Vemo/keycache/keyhelpers.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/gpgmecompat.h>

#include <algorithm>

using namespace Vemo;

namespace {

// The validating key-list mode (GpgME::Validate).
constexpr unsigned int validatingListMode = 0x10;

// Set asks for the property to be true, NotSet for it to be false, and DoesNotMatter lets
// everything pass; for example NotSet with a revoked key gives false.
bool passes(DefaultKeyFilter::TriState state, bool property)
{
    switch (state) {
    case DefaultKeyFilter::Set:
        return property;
    case DefaultKeyFilter::NotSet:
        return !property;
    case DefaultKeyFilter::DoesNotMatter:
        break;
    }
    return true;
}

// Compares the level with the reference as plain ints, so IsAtLeast and IsAtMost follow the order
// of the enum values; LevelDoesNotMatter ignores both numbers.
bool passesLevel(DefaultKeyFilter::LevelState state, int level, int reference)
{
    switch (state) {
    case DefaultKeyFilter::Is:
        return level == reference;
    case DefaultKeyFilter::IsNot:
        return level != reference;
    case DefaultKeyFilter::IsAtLeast:
        return level >= reference;
    case DefaultKeyFilter::IsAtMost:
        return level <= reference;
    case DefaultKeyFilter::LevelDoesNotMatter:
        break;
    }
    return true;
}

// A key counts as a card key when at least one subkey is on a card and Compat::canRenc is false
// for that subkey; a key without subkeys never does.
bool isCardKey(const GpgME::Key &key)
{
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(),
        [](const GpgME::Subkey &subkey) { return subkey.isCardKey() && !Compat::canRenc(subkey); });
}

// A null key counts as bad, so a filter with isBad Set matches it and one with isBad NotSet
// rejects it.
bool isBadKey(const GpgME::Key &key)
{
    return key.isNull() || key.isRevoked() || key.isExpired() || key.isDisabled() || key.isInvalid();
}

} // namespace

class DefaultKeyFilter::Private
{
public:
    QColor fgColor;
    QColor bgColor;
    QString name;
    QString icon;
    QString id;
    QString description;
    // Which contexts the filter offers itself for; matches() returns false unless the caller's
    // contexts share a bit with this set.
    MatchContexts matchContexts = AnyMatchContext;
    // Only stored and returned here; matching does not read it.
    unsigned int specificity = 0;
    bool italic = false;
    bool bold = false;
    bool strikeOut = false;
    // Chooses between the two FontDescription::create variants: with it the font field is passed
    // along, without it only bold, italic and strike-out are.
    bool useFullFont = false;
    QFont font;

    TriState revoked = DoesNotMatter;
    TriState expired = DoesNotMatter;
    TriState invalid = DoesNotMatter;
    TriState disabled = DoesNotMatter;
    TriState root = DoesNotMatter;
    TriState canEncrypt = DoesNotMatter;
    TriState canSign = DoesNotMatter;
    TriState canCertify = DoesNotMatter;
    TriState canAuthenticate = DoesNotMatter;
    TriState hasEncrypt = DoesNotMatter;
    TriState hasSign = DoesNotMatter;
    TriState hasCertify = DoesNotMatter;
    TriState hasAuthenticate = DoesNotMatter;
    TriState qualified = DoesNotMatter;
    TriState cardKey = DoesNotMatter;
    TriState hasSecret = DoesNotMatter;
    TriState isOpenPGP = DoesNotMatter;
    TriState wasValidated = DoesNotMatter;
    TriState isDeVs = DoesNotMatter;
    TriState isBad = DoesNotMatter;
    // Applies to CMS keys only; OpenPGP keys pass it whatever its state.
    TriState validIfSMIME = DoesNotMatter;

    LevelState ownerTrust = LevelDoesNotMatter;
    // Read only when ownerTrust is not LevelDoesNotMatter; the same holds for
    // validityReferenceLevel and validity.
    GpgME::Key::OwnerTrust ownerTrustReferenceLevel = GpgME::Key::Unknown;
    LevelState validity = LevelDoesNotMatter;
    GpgME::UserID::Validity validityReferenceLevel = GpgME::UserID::Unknown;

    // The criteria that look at the key alone, shared by key and user-ID matching.
    bool keyOnlyCriteriaPass(const GpgME::Key &key) const;
};

// Both matches() overloads call this with a key (for a user ID, its parent), so none of these
// criteria ever looks at a user ID.
bool DefaultKeyFilter::Private::keyOnlyCriteriaPass(const GpgME::Key &key) const
{
    // Each criterion is evaluated only when it matters, in the documented order.
    auto check = [](TriState state, auto &&property) { return state == DoesNotMatter || passes(state, property()); };
    // The && chain stops at the first failing criterion, so for a key that is not disabled while
    // disabled is Set, no later query runs, not even the subkey walk of isCardKey.
    return check(disabled, [&] { return key.isDisabled(); }) //
        && check(root, [&] { return key.isRoot(); }) //
        && check(canEncrypt, [&] { return key.canEncrypt(); }) //
        && check(canSign, [&] { return key.canSign(); }) //
        && check(canCertify, [&] { return key.canCertify(); }) //
        && check(canAuthenticate, [&] { return key.canAuthenticate(); }) //
        && check(hasEncrypt, [&] { return Compat::hasEncrypt(key); }) //
        && check(hasSign, [&] { return Compat::hasSign(key); }) //
        && check(hasCertify, [&] { return Compat::hasCertify(key); }) //
        && check(hasAuthenticate, [&] { return Compat::hasAuthenticate(key); }) //
        && check(qualified, [&] { return key.isQualified(); }) //
        && check(cardKey, [&] { return isCardKey(key); }) //
        && check(hasSecret, [&] { return key.hasSecret(); }) //
        && check(isOpenPGP, [&] { return key.protocol() == GpgME::OpenPGP; }) //
        && check(wasValidated, [&] { return (key.keyListMode() & validatingListMode) != 0; });
}

// A new filter has every criterion at DoesNotMatter or LevelDoesNotMatter, empty texts and
// colours, and all font flags off.
DefaultKeyFilter::DefaultKeyFilter() : d(std::make_unique<Private>()) { }

DefaultKeyFilter::~DefaultKeyFilter() = default;

bool DefaultKeyFilter::matches(const GpgME::Key &key, MatchContexts contexts) const
{
    // The contexts are a flag set: a filter offered only for one context rejects a call made for
    // another before any criterion is looked at.
    if (!(d->matchContexts & contexts)) {
        return false;
    }
    auto check = [](TriState state, auto &&property) { return state == DoesNotMatter || passes(state, property()); };
    // These three look at the key alone here; the user-ID overload asks key and user ID together.
    if (!check(d->revoked, [&] { return key.isRevoked(); }) //
        || !check(d->expired, [&] { return key.isExpired(); }) //
        || !check(d->invalid, [&] { return key.isInvalid(); })) {
        return false;
    }
    if (!d->keyOnlyCriteriaPass(key)) {
        return false;
    }
    // De-vs compliance and badness come after the key-only criteria, so their calls run only for
    // keys that passed those.
    if (!check(d->isDeVs, [&] { return DeVSCompliance::keyIsCompliant(key); }) //
        || !check(d->isBad, [&] { return isBadKey(key); })) {
        return false;
    }
    // For a CMS key with validIfSMIME Set, a first user ID below Full validity fails; with NotSet,
    // only such keys pass.
    if (d->validIfSMIME != DoesNotMatter && key.protocol() == GpgME::CMS
        && !passes(d->validIfSMIME, key.userID(0).validity() >= GpgME::UserID::Full)) {
        return false;
    }
    if (!passesLevel(d->ownerTrust, key.ownerTrust(), d->ownerTrustReferenceLevel)) {
        return false;
    }
    // Key-level validity is taken from the first user ID.
    return passesLevel(d->validity, key.userID(0).validity(), d->validityReferenceLevel);
}

bool DefaultKeyFilter::matches(const GpgME::UserID &userID, MatchContexts contexts) const
{
    if (!(d->matchContexts & contexts)) {
        return false;
    }
    // Key-level criteria are taken from the parent key of the user ID.
    const GpgME::Key key = userID.parent();
    // Key and user ID must both have the wanted state: a revoked user ID of a valid key passes
    // neither "revoked" nor "not revoked".
    auto both = [](TriState state, bool keyProperty, bool userIdProperty) {
        switch (state) {
        case Set:
            return keyProperty && userIdProperty;
        case NotSet:
            return !keyProperty && !userIdProperty;
        case DoesNotMatter:
            break;
        }
        return true;
    };
    // Example: with expired Set, a key that is not expired and a user ID that is, both() gets
    // false and true, and the user ID is rejected.
    if ((d->revoked != DoesNotMatter && !both(d->revoked, key.isRevoked(), userID.isRevoked()))
        || (d->expired != DoesNotMatter && !both(d->expired, key.isExpired(), Vemo::isExpired(userID)))
        || (d->invalid != DoesNotMatter && !both(d->invalid, key.isInvalid(), userID.isInvalid()))) {
        return false;
    }
    if (!d->keyOnlyCriteriaPass(key)) {
        return false;
    }
    // Unlike the key overload, compliance is asked for the user ID rather than for the key.
    if (d->isDeVs != DoesNotMatter && !passes(d->isDeVs, DeVSCompliance::userIDIsCompliant(userID))) {
        return false;
    }
    // Besides the key's states, a null, revoked or invalid user ID also makes the pair bad.
    if (d->isBad != DoesNotMatter) {
        // The user ID's own expiry does not make it bad.
        const bool bad = key.isNull() || userID.isNull() || key.isRevoked() || userID.isRevoked() || key.isExpired()
            || key.isDisabled() || key.isInvalid() || userID.isInvalid();
        if (!passes(d->isBad, bad)) {
            return false;
        }
    }
    // The S/MIME check and the validity level below use this user ID's own validity, not that of
    // the first user ID.
    if (d->validIfSMIME != DoesNotMatter && key.protocol() == GpgME::CMS
        && !passes(d->validIfSMIME, userID.validity() >= GpgME::UserID::Full)) {
        return false;
    }
    // Owner trust belongs to the key, so every user ID of one key gives the same answer here.
    if (!passesLevel(d->ownerTrust, key.ownerTrust(), d->ownerTrustReferenceLevel)) {
        return false;
    }
    return passesLevel(d->validity, userID.validity(), d->validityReferenceLevel);
}

unsigned int DefaultKeyFilter::specificity() const
{
    return d->specificity;
}

void DefaultKeyFilter::setSpecificity(unsigned int specificity)
{
    d->specificity = specificity;
}

QString DefaultKeyFilter::id() const
{
    return d->id;
}

void DefaultKeyFilter::setId(const QString &id)
{
    d->id = id;
}

KeyFilter::MatchContexts DefaultKeyFilter::availableMatchContexts() const
{
    return d->matchContexts;
}

// Setting no context at all makes every matches() call return false.
void DefaultKeyFilter::setMatchContexts(MatchContexts contexts)
{
    d->matchContexts = contexts;
}

QColor DefaultKeyFilter::fgColor() const
{
    return d->fgColor;
}

void DefaultKeyFilter::setFgColor(const QColor &color)
{
    d->fgColor = color;
}

QColor DefaultKeyFilter::bgColor() const
{
    return d->bgColor;
}

void DefaultKeyFilter::setBgColor(const QColor &color)
{
    d->bgColor = color;
}

QString DefaultKeyFilter::name() const
{
    return d->name;
}

void DefaultKeyFilter::setName(const QString &name)
{
    d->name = name;
}

QString DefaultKeyFilter::icon() const
{
    return d->icon;
}

void DefaultKeyFilter::setIcon(const QString &icon)
{
    d->icon = icon;
}

QString DefaultKeyFilter::description() const
{
    return d->description;
}

void DefaultKeyFilter::setDescription(const QString &description)
{
    d->description = description;
}

// With useFullFont off, the stored font is ignored even if setFont was called.
KeyFilter::FontDescription DefaultKeyFilter::fontDescription() const
{
    if (d->useFullFont) {
        return FontDescription::create(d->font, d->bold, d->italic, d->strikeOut);
    }
    return FontDescription::create(d->bold, d->italic, d->strikeOut);
}

QFont DefaultKeyFilter::font() const
{
    return d->font;
}

void DefaultKeyFilter::setFont(const QFont &font)
{
    // Takes effect on fontDescription() only once useFullFont is true.
    d->font = font;
}

bool DefaultKeyFilter::bold() const
{
    return d->bold;
}

void DefaultKeyFilter::setBold(bool bold)
{
    d->bold = bold;
}

bool DefaultKeyFilter::italic() const
{
    return d->italic;
}

void DefaultKeyFilter::setItalic(bool italic)
{
    d->italic = italic;
}

bool DefaultKeyFilter::strikeOut() const
{
    return d->strikeOut;
}

void DefaultKeyFilter::setStrikeOut(bool strikeOut)
{
    d->strikeOut = strikeOut;
}

bool DefaultKeyFilter::useFullFont() const
{
    return d->useFullFont;
}

void DefaultKeyFilter::setUseFullFont(bool useFullFont)
{
    d->useFullFont = useFullFont;
}

DefaultKeyFilter::TriState DefaultKeyFilter::revoked() const
{
    return d->revoked;
}

void DefaultKeyFilter::setRevoked(TriState value)
{
    d->revoked = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::expired() const
{
    return d->expired;
}

void DefaultKeyFilter::setExpired(TriState value)
{
    d->expired = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::invalid() const
{
    return d->invalid;
}

void DefaultKeyFilter::setInvalid(TriState value)
{
    d->invalid = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::disabled() const
{
    return d->disabled;
}

void DefaultKeyFilter::setDisabled(TriState value)
{
    d->disabled = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::root() const
{
    return d->root;
}

void DefaultKeyFilter::setRoot(TriState value)
{
    d->root = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::canEncrypt() const
{
    return d->canEncrypt;
}

void DefaultKeyFilter::setCanEncrypt(TriState value)
{
    d->canEncrypt = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::canSign() const
{
    return d->canSign;
}

void DefaultKeyFilter::setCanSign(TriState value)
{
    d->canSign = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::canCertify() const
{
    return d->canCertify;
}

void DefaultKeyFilter::setCanCertify(TriState value)
{
    d->canCertify = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::canAuthenticate() const
{
    return d->canAuthenticate;
}

void DefaultKeyFilter::setCanAuthenticate(TriState value)
{
    d->canAuthenticate = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::hasEncrypt() const
{
    return d->hasEncrypt;
}

void DefaultKeyFilter::setHasEncrypt(TriState value)
{
    d->hasEncrypt = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::hasSign() const
{
    return d->hasSign;
}

void DefaultKeyFilter::setHasSign(TriState value)
{
    d->hasSign = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::hasCertify() const
{
    return d->hasCertify;
}

void DefaultKeyFilter::setHasCertify(TriState value)
{
    d->hasCertify = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::hasAuthenticate() const
{
    return d->hasAuthenticate;
}

void DefaultKeyFilter::setHasAuthenticate(TriState value)
{
    d->hasAuthenticate = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::qualified() const
{
    return d->qualified;
}

void DefaultKeyFilter::setQualified(TriState value)
{
    d->qualified = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::cardKey() const
{
    return d->cardKey;
}

void DefaultKeyFilter::setCardKey(TriState value)
{
    d->cardKey = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::hasSecret() const
{
    return d->hasSecret;
}

void DefaultKeyFilter::setHasSecret(TriState value)
{
    d->hasSecret = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::isOpenPGP() const
{
    return d->isOpenPGP;
}

void DefaultKeyFilter::setIsOpenPGP(TriState value)
{
    d->isOpenPGP = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::wasValidated() const
{
    return d->wasValidated;
}

void DefaultKeyFilter::setWasValidated(TriState value)
{
    d->wasValidated = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::isDeVS() const
{
    return d->isDeVs;
}

void DefaultKeyFilter::setIsDeVs(TriState value)
{
    d->isDeVs = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::isBad() const
{
    return d->isBad;
}

void DefaultKeyFilter::setIsBad(TriState value)
{
    d->isBad = value;
}

DefaultKeyFilter::TriState DefaultKeyFilter::validIfSMIME() const
{
    return d->validIfSMIME;
}

// Ignored for OpenPGP keys, whatever value is set.
void DefaultKeyFilter::setValidIfSMIME(TriState value)
{
    d->validIfSMIME = value;
}

DefaultKeyFilter::LevelState DefaultKeyFilter::ownerTrust() const
{
    return d->ownerTrust;
}

void DefaultKeyFilter::setOwnerTrust(LevelState state)
{
    d->ownerTrust = state;
}

GpgME::Key::OwnerTrust DefaultKeyFilter::ownerTrustReferenceLevel() const
{
    return d->ownerTrustReferenceLevel;
}

// Has no effect while ownerTrust is LevelDoesNotMatter.
void DefaultKeyFilter::setOwnerTrustReferenceLevel(GpgME::Key::OwnerTrust level)
{
    d->ownerTrustReferenceLevel = level;
}

DefaultKeyFilter::LevelState DefaultKeyFilter::validity() const
{
    return d->validity;
}

void DefaultKeyFilter::setValidity(LevelState state)
{
    d->validity = state;
}

GpgME::UserID::Validity DefaultKeyFilter::validityReferenceLevel() const
{
    return d->validityReferenceLevel;
}

// Compared against the first user ID's validity in key matching and against the user ID's own
// validity in user-ID matching.
void DefaultKeyFilter::setValidityReferenceLevel(GpgME::UserID::Validity level)
{
    d->validityReferenceLevel = level;
}
