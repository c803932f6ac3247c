/*
 * Declares a key filter whose behaviour is set entirely through getter and setter pairs: tri-state
 * yes/no criteria, two level criteria each paired with a reference level, an id, specificity and
 * match contexts, and display properties such as colours, name, icon, description and font. All of
 * this state lives in a Private object owned through d. A filter is configured by calling setters
 * and is then used through the KeyFilter interface: the matches() overloads for keys and user IDs,
 * specificity(), id(), availableMatchContexts() and the display getters.
 */
#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/filters/keyfilter.h>

#include <gpgme++/key.h>

#include <memory>

namespace Vemo {

// The criteria-based key filter: each yes/no criterion is ignored, must hold or must not hold,
// plus two level criteria (owner trust and validity). Configure it through the setters, then
// share it.
class VEMO_EXPORT DefaultKeyFilter : public KeyFilter
{
public:
    // The value held by each yes/no criterion. It is read and written through the getter and
    // setter pairs below, such as revoked() and setRevoked().
    enum TriState : qint32 {
        DoesNotMatter = 0,
        Set = 1,
        NotSet = 2,
    };

    // The value held by ownerTrust() and validity(). Each has its own reference level, set with
    // setOwnerTrustReferenceLevel or setValidityReferenceLevel, and IsAtLeast and IsAtMost are
    // relative to that level.
    enum LevelState : qint32 {
        LevelDoesNotMatter = 0,
        Is = 1,
        IsNot = 2,
        IsAtLeast = 3,
        IsAtMost = 4,
    };

    DefaultKeyFilter();
    // The destructor is declared here and defined out of line because Private is incomplete in
    // this header, and std::unique_ptr needs the complete type wherever it deletes the object.
    ~DefaultKeyFilter() override;

    // Copying is disabled. The whole state is the Private object owned through d, so a copy would
    // otherwise need a deep copy of it.
    DefaultKeyFilter(const DefaultKeyFilter &) = delete;
    DefaultKeyFilter &operator=(const DefaultKeyFilter &) = delete;

    bool matches(const GpgME::Key &key, MatchContexts contexts) const override;
    bool matches(const GpgME::UserID &userID, MatchContexts contexts) const override;

    unsigned int specificity() const override;
    void setSpecificity(unsigned int specificity);
    QString id() const override;
    void setId(const QString &id);
    MatchContexts availableMatchContexts() const override;
    void setMatchContexts(MatchContexts contexts);

    QColor fgColor() const override;
    void setFgColor(const QColor &color);
    QColor bgColor() const override;
    void setBgColor(const QColor &color);
    QString name() const override;
    void setName(const QString &name);
    QString icon() const override;
    void setIcon(const QString &icon);
    QString description() const override;
    void setDescription(const QString &description);

    FontDescription fontDescription() const override;
    QFont font() const;
    void setFont(const QFont &font);
    bool bold() const;
    void setBold(bool bold);
    bool italic() const;
    void setItalic(bool italic);
    bool strikeOut() const;
    void setStrikeOut(bool strikeOut);
    bool useFullFont() const;
    void setUseFullFont(bool useFullFont);

    TriState revoked() const;
    void setRevoked(TriState value);
    TriState expired() const;
    void setExpired(TriState value);
    TriState invalid() const;
    void setInvalid(TriState value);
    TriState disabled() const;
    void setDisabled(TriState value);
    TriState root() const;
    void setRoot(TriState value);
    TriState canEncrypt() const;
    void setCanEncrypt(TriState value);
    TriState canSign() const;
    void setCanSign(TriState value);
    TriState canCertify() const;
    void setCanCertify(TriState value);
    TriState canAuthenticate() const;
    void setCanAuthenticate(TriState value);
    TriState hasEncrypt() const;
    void setHasEncrypt(TriState value);
    TriState hasSign() const;
    void setHasSign(TriState value);
    TriState hasCertify() const;
    void setHasCertify(TriState value);
    TriState hasAuthenticate() const;
    void setHasAuthenticate(TriState value);
    TriState qualified() const;
    void setQualified(TriState value);
    TriState cardKey() const;
    void setCardKey(TriState value);
    TriState hasSecret() const;
    void setHasSecret(TriState value);
    TriState isOpenPGP() const;
    void setIsOpenPGP(TriState value);
    TriState wasValidated() const;
    void setWasValidated(TriState value);
    TriState isDeVS() const;
    void setIsDeVs(TriState value);
    TriState isBad() const;
    void setIsBad(TriState value);
    // Only for S/MIME certificates: the first user ID is at least fully valid.
    TriState validIfSMIME() const;
    void setValidIfSMIME(TriState value);

    LevelState ownerTrust() const;
    void setOwnerTrust(LevelState state);
    GpgME::Key::OwnerTrust ownerTrustReferenceLevel() const;
    void setOwnerTrustReferenceLevel(GpgME::Key::OwnerTrust level);
    LevelState validity() const;
    void setValidity(LevelState state);
    GpgME::UserID::Validity validityReferenceLevel() const;
    void setValidityReferenceLevel(GpgME::UserID::Validity level);

private:
    class Private;
    // Holds every criterion, reference level and display setting; this filter alone owns it.
    std::unique_ptr<Private> d;
};

} // namespace Vemo
