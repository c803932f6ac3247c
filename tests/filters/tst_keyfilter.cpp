// The default key filter's criteria on keys and user IDs, the font descriptions, and filters read
// from configuration groups, on hand-made keys.

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/tvconfigbasedkeyfilter.h>

#include <Vemo/platform/tvconfig.h>
#include <Vemo/platform/tvconfiggroup.h>

#include "support/keybuilder.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gpgme++/key.h>

#include <functional>
#include <map>

using namespace Vemo;
using Vemo::Test::KeyArena;

namespace {

// Fixed fingerprint shared by every built key and its primary subkey; userIDCriteria reuses it so
// its rebuilt key matches the one from makeKey.
const char fpr[] = "AAAA00000000000000000000AAAA0000000000A1";
const char keyID[] = "AAAA0000000000A1";
// Fingerprint of the encryption subkey. It differs from fpr, so the key has two distinct subkeys
// unless the kind removes this one.
const char subFpr[] = "AAAA00000000000000000000AAAA0000000000A2";

// A valid, validated OpenPGP key without secret, certify+sign and encrypt subkeys, one user ID of
// the given validity; kind names one change of it.
GpgME::Key makeKey(KeyArena &arena, const QString &kind, GpgME::UserID::Validity validity = GpgME::UserID::Full)
{
    // A default-constructed GpgME::Key is a null key. Callers still take userID(0) of it and pass
    // the result to the filter.
    if (kind == QLatin1String("null")) {
        return {};
    }
    auto b = arena.key();
    // Any kind starting with "cms" ("cms", "cms root", "cms without user IDs") builds an S/MIME
    // certificate. It also gets a DN-style user ID instead of a name and address.
    const bool cms = kind.startsWith(QLatin1String("cms"));
    b.protocol(cms ? GpgME::CMS : GpgME::OpenPGP).fingerprint(fpr).keyListMode(GpgME::Local | GpgME::Validate);
    b.canCertify().canSign().ownerTrust(GpgME::Key::Full);
    // The primary subkey's builder is kept because the "card" kind later changes this subkey
    // rather than the key.
    auto primary = b.subkey();
    primary.fingerprint(fpr).capabilities("sc");
    // Every kind except this one gets the encryption subkey. That is why hasEncrypt holds for
    // ordinary kinds while the key-level canEncrypt flag stays off.
    if (kind != QLatin1String("no encryption subkey")) {
        b.subkey().fingerprint(subFpr).capabilities("e");
    }
    if (kind == QLatin1String("auth")) {
        b.subkey().fingerprint("AAAA00000000000000000000AAAA0000000000A3").capabilities("a");
    }
    if (kind == QLatin1String("can encrypt")) {
        b.canEncrypt();
    }
    if (kind == QLatin1String("revoked")) {
        b.revoked();
    }
    if (kind == QLatin1String("expired")) {
        b.expired();
    }
    if (kind == QLatin1String("invalid")) {
        b.invalid();
    }
    if (kind == QLatin1String("disabled")) {
        b.disabled();
    }
    if (kind == QLatin1String("qualified")) {
        b.qualified();
    }
    if (kind == QLatin1String("secret")) {
        b.secret();
    }
    if (kind == QLatin1String("card")) {
        // Only the primary subkey is marked secret and given a card serial. The key-level secret
        // flag is not set, so this kind differs from "secret".
        primary.secret().cardKey("D2760001240103040006");
    }
    // Leaving out Validate makes the key look as if it was listed without validation. The
    // wasValidated criterion is expected to reject it.
    if (kind == QLatin1String("not validated")) {
        b.keyListMode(GpgME::Local);
    }
    // Setting the chain ID to the key's own fingerprint makes the certificate its own issuer. The
    // root criterion expects that.
    if (kind == QLatin1String("cms root")) {
        b.chainID(fpr);
    }
    // Unrecognised kinds such as "plain" or "cms" fall through every branch and produce the base
    // key. Only the two user-ID-less kinds skip this step.
    if (kind != QLatin1String("cms without user IDs") && kind != QLatin1String("no user IDs")) {
        b.userID(cms ? "CN=A" : "A <a@example.org>").validity(validity);
    }
    return b.key();
}

using TriSetter = void (DefaultKeyFilter::*)(DefaultKeyFilter::TriState);

// The map is built once, on first use, and then shared. It is keyed by the criterion names used in
// the data rows.
const std::map<QString, TriSetter> &triSetters()
{
    // The TriState criteria are stored as member-function pointers so configure can apply any of
    // them by name with one call.
    static const std::map<QString, TriSetter> setters = {
        {QStringLiteral("revoked"), &DefaultKeyFilter::setRevoked},
        {QStringLiteral("expired"), &DefaultKeyFilter::setExpired},
        {QStringLiteral("invalid"), &DefaultKeyFilter::setInvalid},
        {QStringLiteral("disabled"), &DefaultKeyFilter::setDisabled},
        {QStringLiteral("root"), &DefaultKeyFilter::setRoot},
        {QStringLiteral("canEncrypt"), &DefaultKeyFilter::setCanEncrypt},
        {QStringLiteral("canSign"), &DefaultKeyFilter::setCanSign},
        {QStringLiteral("canCertify"), &DefaultKeyFilter::setCanCertify},
        {QStringLiteral("canAuthenticate"), &DefaultKeyFilter::setCanAuthenticate},
        {QStringLiteral("hasEncrypt"), &DefaultKeyFilter::setHasEncrypt},
        {QStringLiteral("hasSign"), &DefaultKeyFilter::setHasSign},
        {QStringLiteral("hasCertify"), &DefaultKeyFilter::setHasCertify},
        {QStringLiteral("hasAuthenticate"), &DefaultKeyFilter::setHasAuthenticate},
        {QStringLiteral("qualified"), &DefaultKeyFilter::setQualified},
        {QStringLiteral("cardKey"), &DefaultKeyFilter::setCardKey},
        {QStringLiteral("hasSecret"), &DefaultKeyFilter::setHasSecret},
        {QStringLiteral("isOpenPGP"), &DefaultKeyFilter::setIsOpenPGP},
        {QStringLiteral("wasValidated"), &DefaultKeyFilter::setWasValidated},
        {QStringLiteral("isDeVs"), &DefaultKeyFilter::setIsDeVs},
        {QStringLiteral("isBad"), &DefaultKeyFilter::setIsBad},
        {QStringLiteral("validIfSMIME"), &DefaultKeyFilter::setValidIfSMIME},
    };
    return setters;
}

// "ownerTrust" and "validity" take a level state and a reference level; the others a TriState.
void configure(DefaultKeyFilter &filter, const QString &criterion, int state, int reference)
{
    // The two level criteria need two setters: a comparison state and the level to compare
    // against. For all others, reference is ignored.
    if (criterion == QLatin1String("ownerTrust")) {
        filter.setOwnerTrust(DefaultKeyFilter::LevelState(state));
        filter.setOwnerTrustReferenceLevel(GpgME::Key::OwnerTrust(reference));
    } else if (criterion == QLatin1String("validity")) {
        filter.setValidity(DefaultKeyFilter::LevelState(state));
        filter.setValidityReferenceLevel(GpgME::UserID::Validity(reference));
    } else {
        // A lookup miss means a data row names a criterion that is not in the map.
        const auto it = triSetters().find(criterion);
        // On failure, QVERIFY2 returns from configure only. The calling test keeps running but is
        // already marked failed, so the missing setter is never called.
        QVERIFY2(it != triSetters().end(), qPrintable(criterion));
        (filter.*(it->second))(DefaultKeyFilter::TriState(state));
    }
}

// Plain int copies let the data rows stream states into int columns. Level states such as
// IsAtLeast are passed the same way.
constexpr int Set = DefaultKeyFilter::Set;
constexpr int NotSet = DefaultKeyFilter::NotSet;

} // namespace

// Each test builds its own KeyArena and filter, so no state is shared between rows or test
// functions.
class KeyFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFilterMatchesEverything();
    void matchContexts_data();
    void matchContexts();
    void keyCriteria_data();
    void keyCriteria();
    void userIDCriteria_data();
    void userIDCriteria();
    void fontDescription();
    void pixelSizedBaseFont();
    void configuredFilter_data();
    void configuredFilter();
    void configuredMatchContexts_data();
    void configuredMatchContexts();
};

void KeyFilterTest::newFilterMatchesEverything()
{
    KeyArena arena;
    // A default DefaultKeyFilter has no criteria, no colours, specificity 0 and all match
    // contexts.
    const DefaultKeyFilter filter;
    QCOMPARE(filter.availableMatchContexts(), KeyFilter::AnyMatchContext);
    QCOMPARE(filter.specificity(), 0u);
    QVERIFY(!filter.fgColor().isValid());
    QVERIFY(!filter.bgColor().isValid());
    // The kinds cover a flagged key, a null key and a certificate without user IDs. For the last
    // two, userID(0) has no user ID behind it, and the filter must still accept what it gets.
    for (const char *kind : {"plain", "revoked", "null", "cms without user IDs"}) {
        const GpgME::Key key = makeKey(arena, QLatin1String(kind));
        QVERIFY2(filter.matches(key, KeyFilter::Filtering), kind);
        // Key and user-ID matching are checked in different contexts. The default filter must
        // accept both.
        QVERIFY2(filter.matches(key.userID(0), KeyFilter::Appearance), kind);
    }
}

void KeyFilterTest::matchContexts_data()
{
    QTest::addColumn<int>("filterContexts");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("expected");

    // The rows expect a match only when the filter's contexts and the asked contexts overlap.
    // Asking for NoMatchContext therefore never matches, even against AnyMatchContext.
    QTest::newRow("asked for no context") << int(KeyFilter::AnyMatchContext) << int(KeyFilter::NoMatchContext) << false;
    QTest::newRow("no overlap") << int(KeyFilter::Appearance) << int(KeyFilter::Filtering) << false;
    QTest::newRow("appearance asked with any") << int(KeyFilter::Appearance) << int(KeyFilter::AnyMatchContext) << true;
    QTest::newRow("same context") << int(KeyFilter::Filtering) << int(KeyFilter::Filtering) << true;
}

void KeyFilterTest::matchContexts()
{
    QFETCH(int, filterContexts);
    QFETCH(int, asked);
    QFETCH(bool, expected);
    KeyArena arena;
    DefaultKeyFilter filter;
    // Only the contexts change here. With no criteria set, the outcome depends on the context
    // overlap alone.
    filter.setMatchContexts(KeyFilter::MatchContexts(filterContexts));
    const GpgME::Key key = makeKey(arena, QStringLiteral("plain"));
    QCOMPARE(filter.matches(key, KeyFilter::MatchContexts(asked)), expected);
    QCOMPARE(filter.matches(key.userID(0), KeyFilter::MatchContexts(asked)), expected);
}

void KeyFilterTest::keyCriteria_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("validity");
    QTest::addColumn<bool>("expected");

    // Full is the user-ID validity a row gets when it passes no validity. This makes it the
    // baseline for every key-level row.
    const int full = GpgME::UserID::Full;
    // The default validity of -1 is a marker that row replaces with Full. The default reference of
    // 0 is ignored by TriState criteria.
    auto row = [full](const char *name, const char *criterion, int state, const char *kind, bool expected,
                   int reference = 0, int validity = -1) {
        QTest::newRow(name) << QString::fromLatin1(criterion) << state << reference << QString::fromLatin1(kind)
                            << (validity < 0 ? full : validity) << expected;
    };
    row("revoked set, plain key", "revoked", Set, "plain", false);
    row("revoked set, revoked key", "revoked", Set, "revoked", true);
    row("expired not set, expired key", "expired", NotSet, "expired", false);
    row("invalid set, invalid key", "invalid", Set, "invalid", true);
    row("disabled not set, disabled key", "disabled", NotSet, "disabled", false);
    row("root set, root certificate", "root", Set, "cms root", true);
    row("root set, OpenPGP key", "root", Set, "plain", false);
    row("canEncrypt set, key-level flag off", "canEncrypt", Set, "plain", false);
    row("canEncrypt set, key-level flag on", "canEncrypt", Set, "can encrypt", true);
    row("canSign set", "canSign", Set, "plain", true);
    row("canCertify not set", "canCertify", NotSet, "plain", false);
    row("canAuthenticate set", "canAuthenticate", Set, "auth", false);
    row("hasEncrypt set, encryption subkey of a revoked key", "hasEncrypt", Set, "revoked", true);
    row("hasEncrypt set, no encryption subkey", "hasEncrypt", Set, "no encryption subkey", false);
    row("hasSign set", "hasSign", Set, "plain", true);
    row("hasCertify not set", "hasCertify", NotSet, "plain", false);
    row("hasAuthenticate set, auth subkey", "hasAuthenticate", Set, "auth", true);
    row("hasAuthenticate set, none", "hasAuthenticate", Set, "plain", false);
    row("qualified set", "qualified", Set, "qualified", true);
    row("cardKey set, card key", "cardKey", Set, "card", true);
    row("cardKey set, no card", "cardKey", Set, "plain", false);
    row("hasSecret set, public key", "hasSecret", Set, "plain", false);
    row("hasSecret set, secret key", "hasSecret", Set, "secret", true);
    row("isOpenPGP set, certificate", "isOpenPGP", Set, "cms", false);
    row("isOpenPGP not set, certificate", "isOpenPGP", NotSet, "cms", true);
    row("wasValidated set, validated", "wasValidated", Set, "plain", true);
    row("wasValidated set, not validated", "wasValidated", Set, "not validated", false);
    row("isDeVs set (never in compliance mode: all compliant)", "isDeVs", Set, "plain", true);
    row("isBad set, null key", "isBad", Set, "null", true);
    row("isBad not set, null key", "isBad", NotSet, "null", false);
    row("isBad set, disabled key", "isBad", Set, "disabled", true);
    row("isBad set, plain key", "isBad", Set, "plain", false);
    // Validity 0 gives the OpenPGP key's user ID an unknown validity. The row still expects a
    // match, because validIfSMIME is only expected to restrict CMS certificates.
    row("validIfSMIME set, OpenPGP key of unknown validity", "validIfSMIME", Set, "plain", true, 0, 0);
    row("validIfSMIME set, fully valid certificate", "validIfSMIME", Set, "cms", true);
    row("validIfSMIME set, marginal certificate", "validIfSMIME", Set, "cms", false, 0, GpgME::UserID::Marginal);
    row("validIfSMIME set, certificate without user IDs", "validIfSMIME", Set, "cms without user IDs", false);
    row("owner trust at least marginal, full", "ownerTrust", DefaultKeyFilter::IsAtLeast, "plain", true,
        GpgME::Key::Marginal);
    row("owner trust is ultimate, full", "ownerTrust", DefaultKeyFilter::Is, "plain", false, GpgME::Key::Ultimate);
    row("owner trust is not ultimate, full", "ownerTrust", DefaultKeyFilter::IsNot, "plain", true,
        GpgME::Key::Ultimate);
    row("validity at least full, ultimate", "validity", DefaultKeyFilter::IsAtLeast, "plain", true, full,
        GpgME::UserID::Ultimate);
    row("validity at least full, marginal", "validity", DefaultKeyFilter::IsAtLeast, "plain", false, full,
        GpgME::UserID::Marginal);
    // Every validity level from 0 to 5 is tried against "at most Marginal". Marginal has the value
    // 3 in GpgME's UserID::Validity, so levels 0 to 3 pass and Full and Ultimate fail.
    for (int v = 0; v <= 5; ++v) {
        QTest::addRow("validity at most marginal, level %d", v)
            << QStringLiteral("validity") << int(DefaultKeyFilter::IsAtMost) << int(GpgME::UserID::Marginal)
            << QStringLiteral("plain") << v << (v <= 3);
    }
    // These two rows expect a key without user IDs to compare like validity Unknown. Unknown is
    // below Never, so "is Unknown" matches and "at least Never" does not.
    row("validity is unknown, no user IDs", "validity", DefaultKeyFilter::Is, "no user IDs", true, 0);
    row("validity at least never, no user IDs", "validity", DefaultKeyFilter::IsAtLeast, "no user IDs", false,
        GpgME::UserID::Never);
}

void KeyFilterTest::keyCriteria()
{
    QFETCH(QString, criterion);
    QFETCH(int, state);
    QFETCH(int, reference);
    QFETCH(QString, kind);
    QFETCH(int, validity);
    QFETCH(bool, expected);
    KeyArena arena;
    DefaultKeyFilter filter;
    // The filter is configured before the key is built. Each row sets exactly one criterion and
    // leaves all others at DoesNotMatter.
    configure(filter, criterion, state, reference);
    const GpgME::Key key = makeKey(arena, kind, GpgME::UserID::Validity(validity));
    // AnyMatchContext is asked, so context checks never decide the result here.
    QCOMPARE(filter.matches(key, KeyFilter::AnyMatchContext), expected);
}

void KeyFilterTest::userIDCriteria_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("userID");
    QTest::addColumn<bool>("expected");

    // The key column names a makeKey kind for the owning key. The uid column ("plain", "revoked",
    // "invalid", "marginal", "expired self-signature") selects the flags of the tested user ID.
    auto row = [](const char *name, const char *criterion, int state, const char *key, const char *uid, bool expected,
                   int reference = 0) {
        QTest::newRow(name) << QString::fromLatin1(criterion) << state << reference << QString::fromLatin1(key)
                            << QString::fromLatin1(uid) << expected;
    };
    row("revoked not set, revoked user ID of valid key", "revoked", NotSet, "plain", "revoked", false);
    row("revoked not set, user ID of revoked key", "revoked", NotSet, "revoked", "plain", false);
    row("revoked not set, plain", "revoked", NotSet, "plain", "plain", true);
    row("revoked set, revoked user ID of revoked key", "revoked", Set, "revoked", "revoked", true);
    row("revoked set, revoked user ID of valid key", "revoked", Set, "plain", "revoked", false);
    row("expired not set, self-signature expired", "expired", NotSet, "plain", "expired self-signature", false);
    row("expired set, self-signature expired", "expired", Set, "plain", "expired self-signature", false);
    row("expired set, expired key", "expired", Set, "expired", "plain", true);
    row("invalid set, invalid user ID of valid key", "invalid", Set, "plain", "invalid", false);
    row("disabled not set, disabled key", "disabled", NotSet, "disabled", "plain", false);
    row("isBad set, revoked user ID", "isBad", Set, "plain", "revoked", true);
    row("isBad set, expired self-signature only", "isBad", Set, "plain", "expired self-signature", false);
    row("isBad set, expired key", "isBad", Set, "expired", "plain", true);
    row("validIfSMIME set, marginal certificate user ID", "validIfSMIME", Set, "cms", "marginal", false);
    row("validIfSMIME set, marginal OpenPGP user ID", "validIfSMIME", Set, "plain", "marginal", true);
    row("validity at least full, own validity marginal", "validity", DefaultKeyFilter::IsAtLeast, "plain", "marginal",
        false, GpgME::UserID::Full);
    row("owner trust is full", "ownerTrust", DefaultKeyFilter::Is, "plain", "marginal", true, GpgME::Key::Full);
}

void KeyFilterTest::userIDCriteria()
{
    QFETCH(QString, criterion);
    QFETCH(int, state);
    QFETCH(int, reference);
    QFETCH(QString, key);
    QFETCH(QString, userID);
    QFETCH(bool, expected);
    KeyArena arena;
    // This key supplies only its protocol and its revoked, expired, disabled and invalid flags.
    // Its own user ID is never tested.
    GpgME::Key parent = makeKey(arena, key, GpgME::UserID::Full);
    // The user ID under test is the key's second one, made here.
    auto b = arena.key();
    // A second key is built with the same fingerprint, key-list mode and owner trust as makeKey
    // uses. The only difference is a single user ID whose flags the row controls.
    b.protocol(parent.protocol())
        .fingerprint(fpr)
        .keyListMode(GpgME::Local | GpgME::Validate)
        .ownerTrust(GpgME::Key::Full);
    // The key-level state is copied from the first key, so key flags and user-ID flags can be
    // combined independently.
    b.revoked(parent.isRevoked()).expired(parent.isExpired()).disabled(parent.isDisabled()).invalid(parent.isInvalid());
    b.subkey().fingerprint(fpr).capabilities("sc");
    auto uid = b.userID("B <b@example.org>");
    uid.validity(userID == QLatin1String("marginal") ? GpgME::UserID::Marginal : GpgME::UserID::Full);
    uid.revoked(userID == QLatin1String("revoked")).invalid(userID == QLatin1String("invalid"));
    if (userID == QLatin1String("expired self-signature")) {
        // The signature is issued by keyID, the last sixteen characters of fpr, so it is a
        // self-signature. The isBad row expects an expired self-signature alone not to make the
        // user ID bad.
        uid.signature(keyID).timestamp(100).expired();
    }
    // Replacing parent drops the first key. From here on, userID(0) is the "B" user ID just built.
    parent = b.key();
    DefaultKeyFilter filter;
    configure(filter, criterion, state, reference);
    // The user-ID overload of matches is used, so criteria such as ownerTrust are read through the
    // user ID's parent key.
    QCOMPARE(filter.matches(parent.userID(0), KeyFilter::AnyMatchContext), expected);
}

void KeyFilterTest::fontDescription()
{
    QFont base(QStringLiteral("Sans"), 11);
    base.setBold(true);
    QFont full(QStringLiteral("Serif"), 20);
    full.setUnderline(true);

    DefaultKeyFilter filter;
    filter.setFont(full);
    filter.setItalic(true);
    // Without useFullFont the stored font is ignored; a false flag leaves the bold base bold.
    QFont result = filter.fontDescription().font(base);
    QCOMPARE(result.family(), base.family());
    QVERIFY(result.bold());
    QVERIFY(result.italic());
    QCOMPARE(result.pointSize(), 11);

    // With useFullFont, the stored font's family and underline replace the base's. The stored
    // font's bold-off overrides the base's bold, yet the base's point size of 11 is kept rather
    // than the stored 20.
    filter.setUseFullFont(true);
    result = filter.fontDescription().font(base);
    QCOMPARE(result.family(), full.family());
    QVERIFY(result.underline());
    QVERIFY(!result.bold());
    QCOMPARE(result.pointSize(), 11);

    // The three flags are bold, italic and strike-out in that order, as the checks on the resolved
    // fonts show.
    const auto bold = KeyFilter::FontDescription::create(true, false, false);
    const auto italic = KeyFilter::FontDescription::create(false, true, false);
    // Resolving combines the flags of both descriptions, so bold from one and italic from the
    // other both appear. Strike-out stays off because neither sets it.
    result = bold.resolve(italic).font(QFont(QStringLiteral("Sans"), 9));
    QVERIFY(result.bold());
    QVERIFY(result.italic());
    QVERIFY(!result.strikeOut());
    QCOMPARE(result.weight(), QFont::Bold);

    // This overload takes a font followed by the same three flags. first sets only strike-out,
    // second only bold.
    const auto first = KeyFilter::FontDescription::create(QFont(QStringLiteral("First")), false, false, true);
    const auto second = KeyFilter::FontDescription::create(QFont(QStringLiteral("Second")), true, false, false);
    // Resolving starts from the default description. The family comes from first, the earlier full
    // font, and the bold flag is still added from second.
    result = KeyFilter::FontDescription().resolve(first).resolve(second).font(base);
    QCOMPARE(result.family(), QStringLiteral("First"));
    QVERIFY(result.strikeOut());
    QVERIFY(result.bold());

    // Copies are independent.
    KeyFilter::FontDescription copy = first;
    // Assigning another description to the copy must leave first unchanged.
    copy = bold;
    QCOMPARE(first.font(base).family(), QStringLiteral("First"));

    // A moved-from description is the default one and changes nothing.
    KeyFilter::FontDescription moved = first;
    // After the move constructor, moved must behave as the default description. Its font(base)
    // returns base untouched.
    const KeyFilter::FontDescription taken(std::move(moved));
    QCOMPARE(taken.font(base).family(), QStringLiteral("First"));
    // The moved-from check runs again below for move assignment, after moved has been refilled
    // from a copy of bold.
    QCOMPARE(moved.font(base), base);
    moved = KeyFilter::FontDescription(bold);
    KeyFilter::FontDescription assigned = italic;
    // Move assignment replaces italic's description completely. The result is bold and not italic.
    assigned = std::move(moved);
    QVERIFY(assigned.font(base).bold());
    QVERIFY(!assigned.font(base).italic());
    QCOMPARE(moved.font(base), base);
}

void KeyFilterTest::pixelSizedBaseFont()
{
    // A pixel-sized font has no point size, so pointSize() reports -1. Copying that into the
    // result is what the setPointSize warning would reveal.
    QFont base(QStringLiteral("Sans"));
    base.setPixelSize(17);
    const auto description
        = KeyFilter::FontDescription::create(QFont(QStringLiteral("Serif"), 30), false, false, false);
    // No "QFont::setPointSize: Point size <= 0" warning, and the base's size is kept.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("setPointSize")));
    // The description's font has point size 30. The result must keep the base's pixel size and
    // take only the Serif family.
    const QFont result = description.font(base);
    QCOMPARE(result.pixelSize(), 17);
    QCOMPARE(result.family(), QStringLiteral("Serif"));
}

namespace {

// Writes one configuration group to a fresh file and builds a TvConfigBasedKeyFilter from it. Each
// instance has its own directory, so rows do not see each other's files.
struct ConfiguredFilter
{
    // Members are destroyed in reverse order. The filter goes before the config whose group it was
    // built from, and the directory, with the file, goes last.
    QTemporaryDir dir;
    std::unique_ptr<TvConfig> config;
    std::unique_ptr<TvConfigBasedKeyFilter> filter;

    // The default group name is the one quoted in the expected warnings of
    // configuredMatchContexts_data.
    explicit ConfiguredFilter(const QByteArray &entries, const char *groupName = "Key Filter #1")
    {
        const QString path = dir.filePath(QStringLiteral("libvemorarc"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The group header is written before the raw entries, so every row's entries land in
            // that one group. If opening fails, nothing is written and the group is empty.
            file.write("[" + QByteArray(groupName) + "]\n" + entries);
        }
        file.close();
        // The file is closed before TvConfig opens it, so all written bytes are on disk when the
        // config reads them.
        config = std::make_unique<TvConfig>(path, TvConfig::SimpleConfig);
        filter = std::make_unique<TvConfigBasedKeyFilter>(config->group(QLatin1String(groupName)));
    }
};

} // namespace

void KeyFilterTest::configuredFilter_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<unsigned int>("specificity");
    QTest::addColumn<QString>("check");

    // The check column selects a branch in configuredFilter. An empty check runs only the
    // assertions shared by all rows.
    QTest::newRow("no keys at all") << QByteArray() << 0u << "empty";
    QTest::newRow("two criteria") << QByteArray("is-expired=false\nhas-secret-key=true\n") << 2u << "expired-secret";
    // An explicit specificity replaces the count of criteria keys (two here) instead of adding to
    // it.
    QTest::newRow("explicit specificity replaces the count")
        << QByteArray("is-expired=false\nhas-secret-key=true\nspecificity=100\n") << 100u << "expired-secret";
    // An explicit 0 is kept, and a value that does not parse as a number also gives 0. Neither
    // falls back to counting the criteria.
    QTest::newRow("specificity 0 with criteria") << QByteArray("is-expired=false\nspecificity=0\n") << 0u << "";
    QTest::newRow("specificity that is no number") << QByteArray("is-expired=false\nspecificity=many\n") << 0u << "";
    // Both keys set the validity criterion. Only the first prefix listed is expected to take
    // effect, and the criterion counts once toward the specificity.
    QTest::newRow("first level prefix wins, counted once")
        << QByteArray("is-validity=marginal\nis-at-least-validity=full\n") << 1u << "validity-is-marginal";
    QTest::newRow("level word in capitals")
        << QByteArray("is-at-least-validity=FULL\n") << 1u << "validity-at-least-full";
    // An unknown level word still counts as a criterion. It yields reference level Unknown,
    // checked in the "validity-at-least-0" branch.
    QTest::newRow("level word unknown to us")
        << QByteArray("is-at-least-validity=superb\n") << 1u << "validity-at-least-0";
    QTest::newRow("owner trust") << QByteArray("is-not-ownertrust=ultimate\n") << 1u << "ownertrust-not-ultimate";
    QTest::newRow("identity and colours")
        << QByteArray("Name=Mine\nDescription=Own keys\nicon=security-high\nid=mine\nforeground-color=255,0,0\n"
                      "background-color=#00ff00\n")
        << 0u << "identity";
    QTest::newRow("full font ignores bold and italic")
        << QByteArray("font=Serif\nfont-bold=true\nfont-italic=true\n") << 0u << "full-font";
    QTest::newRow("strike-out with bold") << QByteArray("font-strikeout=true\nfont-bold=true\n") << 0u << "strike-bold";
    // Each of the nineteen entries is one TriState key, so the counted specificity is 19.
    QTest::newRow("all nineteen yes/no keys")
        << QByteArray("is-revoked=false\nis-expired=false\nis-invalid=false\nis-disabled=false\n"
                      "is-root-certificate=false\ncan-encrypt=true\ncan-sign=true\ncan-certify=true\n"
                      "can-authenticate=true\nhas-encrypt=true\nhas-sign=true\nhas-certify=true\n"
                      "has-authenticate=true\nis-qualified=false\nis-cardkey=false\nhas-secret-key=true\n"
                      "is-openpgp-key=true\nwas-validated=true\nis-de-vs=true\n")
        << 19u << "all";
}

void KeyFilterTest::configuredFilter()
{
    QFETCH(QByteArray, entries);
    QFETCH(unsigned int, specificity);
    QFETCH(QString, check);

    const ConfiguredFilter configured(entries);
    const TvConfigBasedKeyFilter &f = *configured.filter;
    // These four checks run for every row. isBad and validIfSMIME are expected to stay
    // DoesNotMatter whatever the group contains.
    QCOMPARE(f.specificity(), specificity);
    QCOMPARE(f.availableMatchContexts(), KeyFilter::AnyMatchContext);
    QCOMPARE(f.isBad(), DefaultKeyFilter::DoesNotMatter);
    QCOMPARE(f.validIfSMIME(), DefaultKeyFilter::DoesNotMatter);

    // Without Name or id entries, both fall back to the group name.
    if (check == QLatin1String("empty")) {
        QCOMPARE(f.name(), QStringLiteral("Key Filter #1"));
        QCOMPARE(f.id(), QStringLiteral("Key Filter #1"));
        QVERIFY(f.description().isEmpty());
        QVERIFY(f.icon().isEmpty());
        QVERIFY(!f.fgColor().isValid());
        QVERIFY(!f.bgColor().isValid());
        KeyArena arena;
        // A revoked key matching shows that an empty group imposes no criteria.
        QVERIFY(f.matches(makeKey(arena, QStringLiteral("revoked")), KeyFilter::AnyMatchContext));
    } else if (check == QLatin1String("expired-secret")) {
        QCOMPARE(f.expired(), DefaultKeyFilter::NotSet);
        QCOMPARE(f.hasSecret(), DefaultKeyFilter::Set);
        QCOMPARE(f.revoked(), DefaultKeyFilter::DoesNotMatter);
    } else if (check == QLatin1String("validity-is-marginal")) {
        QCOMPARE(f.validity(), DefaultKeyFilter::Is);
        QCOMPARE(f.validityReferenceLevel(), GpgME::UserID::Marginal);
    } else if (check == QLatin1String("validity-at-least-full")) {
        QCOMPARE(f.validity(), DefaultKeyFilter::IsAtLeast);
        QCOMPARE(f.validityReferenceLevel(), GpgME::UserID::Full);
    } else if (check == QLatin1String("validity-at-least-0")) {
        QCOMPARE(f.validity(), DefaultKeyFilter::IsAtLeast);
        QCOMPARE(f.validityReferenceLevel(), GpgME::UserID::Unknown);
        KeyArena arena;
        // With reference Unknown, "at least" accepts a user ID of Unknown validity.
        QVERIFY(f.matches(
            makeKey(arena, QStringLiteral("plain"), GpgME::UserID::Unknown).userID(0), KeyFilter::AnyMatchContext));
    } else if (check == QLatin1String("ownertrust-not-ultimate")) {
        QCOMPARE(f.ownerTrust(), DefaultKeyFilter::IsNot);
        QCOMPARE(f.ownerTrustReferenceLevel(), GpgME::Key::Ultimate);
        // Setting the owner-trust criterion must leave the validity criterion untouched.
        QCOMPARE(f.validity(), DefaultKeyFilter::LevelDoesNotMatter);
    } else if (check == QLatin1String("identity")) {
        QCOMPARE(f.name(), QStringLiteral("Mine"));
        QCOMPARE(f.description(), QStringLiteral("Own keys"));
        QCOMPARE(f.icon(), QStringLiteral("security-high"));
        QCOMPARE(f.id(), QStringLiteral("mine"));
        // Both the "r,g,b" form and the "#rrggbb" form of the colour entries are expected to
        // parse.
        QCOMPARE(f.fgColor(), QColor(255, 0, 0));
        QCOMPARE(f.bgColor(), QColor(0, 255, 0));
    } else if (check == QLatin1String("full-font")) {
        QVERIFY(f.useFullFont());
        QCOMPARE(f.font().family(), QStringLiteral("Serif"));
        QVERIFY(!f.bold());
        QVERIFY(!f.italic());
    } else if (check == QLatin1String("strike-bold")) {
        QVERIFY(!f.useFullFont());
        QVERIFY(f.strikeOut());
        QVERIFY(f.bold());
        QVERIFY(!f.italic());
    } else if (check == QLatin1String("all")) {
        QCOMPARE(f.revoked(), DefaultKeyFilter::NotSet);
        QCOMPARE(f.root(), DefaultKeyFilter::NotSet);
        QCOMPARE(f.canAuthenticate(), DefaultKeyFilter::Set);
        QCOMPARE(f.hasAuthenticate(), DefaultKeyFilter::Set);
        QCOMPARE(f.cardKey(), DefaultKeyFilter::NotSet);
        QCOMPARE(f.isOpenPGP(), DefaultKeyFilter::Set);
        QCOMPARE(f.wasValidated(), DefaultKeyFilter::Set);
        QCOMPARE(f.isDeVS(), DefaultKeyFilter::Set);
    }
}

void KeyFilterTest::configuredMatchContexts_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("warnings");

    // The expected warning texts include the surrounding double quotes, as they must match the
    // emitted messages exactly.
    const QString noContext = QStringLiteral(
        "\"TvConfigBasedKeyFilter: match context in group 'Key Filter #1' evaluates to NoMatchContext, replaced by "
        "AnyMatchContext\"");
    QTest::newRow("capitalised word") << QByteArray("Appearance") << int(KeyFilter::Appearance) << QStringList();
    QTest::newRow("semicolon and blank") << QByteArray("appearance; filtering") << int(KeyFilter::AnyMatchContext)
                                         << QStringList();
    QTest::newRow("filtering then not appearance")
        << QByteArray("filtering, !appearance") << int(KeyFilter::AnyMatchContext) << QStringList {noContext};
    QTest::newRow("any then not filtering")
        << QByteArray("any !filtering") << int(KeyFilter::Filtering) << QStringList();
    QTest::newRow("unknown word")
        << QByteArray("painting") << int(KeyFilter::AnyMatchContext)
        << QStringList {
               QStringLiteral(
                   "\"TvConfigBasedKeyFilter: found unknown match context 'painting' in group 'Key Filter #1'\""),
               noContext};
}

void KeyFilterTest::configuredMatchContexts()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QFETCH(QStringList, warnings);
    // Each listed warning must be emitted exactly as given. An ignored message that never arrives
    // also fails the test.
    for (const QString &warning : warnings) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    }
    // Registered after the ignores, this turns any other warning into a failure. Rows with an
    // empty list must therefore emit no warning at all.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // The value is wrapped into a single match-contexts entry in the default group.
    const ConfiguredFilter configured("match-contexts=" + value + "\n");
    QCOMPARE(configured.filter->availableMatchContexts(), KeyFilter::MatchContexts(expected));
}

// QTEST_MAIN creates the application object, a GUI one when the Qt GUI module is linked, which the
// QFont and QColor checks rely on.
QTEST_MAIN(KeyFilterTest)
#include "tst_keyfilter.moc"
