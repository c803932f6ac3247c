#pragma once

#include <Vemo/engine/keyusage.h>
#include <Vemo/vemo_export.h>

#include <QDate>
#include <QString>
#include <QStringList>

#include <gpgme++/key.h>

#include <memory>
#include <vector>

namespace Vemo {

// The settings of a key to generate, written as the engine's key-generation parameter block.
class VEMO_EXPORT KeyParameters
{
public:
    enum Protocol {
        NoProtocol,
        OpenPGP,
        CMS,
    };

    KeyParameters();
    explicit KeyParameters(Protocol protocol);
    ~KeyParameters();

    KeyParameters(const KeyParameters &other);
    KeyParameters &operator=(const KeyParameters &other);
    // A moved-from value may only be assigned to or destroyed.
    KeyParameters(KeyParameters &&other) noexcept;
    KeyParameters &operator=(KeyParameters &&other) noexcept;

    Protocol protocol() const;

    void setKeyType(GpgME::Subkey::PubkeyAlgo type);
    GpgME::Subkey::PubkeyAlgo keyType() const;

    // A non-empty reference of a key on a smart card replaces the key type in the block.
    void setCardKeyRef(const QString &cardKeyRef);
    QString cardKeyRef() const;

    void setKeyLength(unsigned int length);
    unsigned int keyLength() const;

    void setKeyCurve(const QString &curve);
    QString keyCurve() const;

    void setKeyUsage(const KeyUsage &usage);
    KeyUsage keyUsage() const;

    // A subkey type of 0 means no subkey: its length, curve and usage are then not written.
    void setSubkeyType(GpgME::Subkey::PubkeyAlgo type);
    GpgME::Subkey::PubkeyAlgo subkeyType() const;

    void setSubkeyLength(unsigned int length);
    unsigned int subkeyLength() const;

    void setSubkeyCurve(const QString &curve);
    QString subkeyCurve() const;

    void setSubkeyUsage(const KeyUsage &usage);
    KeyUsage subkeyUsage() const;

    void setExpirationDate(const QDate &date);
    QDate expirationDate() const;

    void setName(const QString &name);
    QString name() const;

    void setComment(const QString &comment);
    QString comment() const;

    void setDN(const QString &dn);
    QString dn() const;

    // Replaces the list by this one address.
    void setEmail(const QString &email);
    void addEmail(const QString &email);
    const std::vector<QString> &emails() const;

    void addDomainName(const QString &domain);
    const std::vector<QString> &domainNames() const;

    void addURI(const QString &uri);
    const std::vector<QString> &uris() const;

    void setSerial(const QString &serial);
    // Lets the engine choose the serial number.
    void setUseRandomSerial();
    QString serial() const;

    void setIssuerDN(const QString &issuerDN);
    QString issuerDN() const;

    void setSigningKey(const QString &signingKey);
    QString signingKey() const;

    // Keeps the statements that start with "%" and warns about every other one.
    void setControlStatements(const QStringList &statements);
    QStringList controlStatements() const;

    // The parameter block, as a QGpgME key-generation job takes it (KeyGenerationJob::start()).
    // Values are written as they are, so a value holding a line break could add lines of its own to
    // the block: then the block is refused as a whole and the result is an empty string (with a
    // warning naming the field).
    //
    // For OpenPGP the block holds "%ask-passphrase" and no "%no-protection", so the engine asks the
    // user for a passphrase through gpg-agent's pinentry. A key without passphrase needs
    // "%no-protection" among the control statements
    // (setControlStatements({QStringLiteral("%no-protection")})): add it when the user chose not
    // to protect the key (OpenPGPCertificateCreationDialog::protectKeyWithPassword() false), since
    // these parameters do not carry that choice.
    QString toString() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
