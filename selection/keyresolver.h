#pragma once

#include <Vemo/vemo_export.h>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gpgme++/global.h>
#include <gpgme++/key.h>

#include <memory>
#include <vector>

class QWidget;

namespace Vemo {

// Turns a message's sender and recipients into signing and encryption keys: it looks the keys up
// without asking anybody and, when something is missing or the caller asks for it, lets the user
// approve or change them in the approval dialog. The outcome arrives through keysResolved(); the
// chosen keys are then read with result().
//
// Use it on the GUI thread only. It never waits for the key cache: on a cache that has not listed
// yet, the look-ups run when its first listing is done.
class VEMO_EXPORT KeyResolver : public QObject
{
    Q_OBJECT
public:
    // The keys one way of sending a message needs.
    struct Solution
    {
        // OpenPGP or CMS; UnknownProtocol when the keys mix both protocols or there are none.
        GpgME::Protocol protocol = GpgME::UnknownProtocol;
        // The sender's signing keys.
        std::vector<GpgME::Key> signingKeys;
        // Normalized mail address to its encryption keys; an unresolved address maps to no keys.
        QMap<QString, std::vector<GpgME::Key>> encryptionKeys;
    };

    // format: OpenPGP, CMS, or UnknownProtocol for either; allowMixed: whether different
    // recipients may get keys of different protocols.
    KeyResolver(bool encrypt, bool sign, GpgME::Protocol format, bool allowMixed);
    ~KeyResolver() override;

    // See KeyResolverCore for the meaning of each. Signing keys are looked up by the next start().
    void setRecipients(const QStringList &addresses);
    void setSender(const QString &sender);
    void setOverrideKeys(const QMap<GpgME::Protocol, QMap<QString, QStringList>> &overrides);
    void setSigningKeys(const QStringList &fingerprints);
    void setPreferredProtocol(GpgME::Protocol protocol);
    void setMinimumValidity(int validity);

    // Window flags of the next approval dialog.
    void setDialogWindowFlags(Qt::WindowFlags flags);

    // Resolves the keys. Without anything to sign or encrypt, keysResolved(true, true) follows at
    // once. On a cache that has not listed yet, start() returns at once and the rest follows when
    // the listing is done. When every key was found and showApproval is false,
    // keysResolved(true, false) follows (on a listed cache before start() returns). Otherwise the
    // approval dialog opens window-modal over parent; keysResolved() follows when the user closes
    // it. A dialog that goes away unanswered (with parent, say) counts as cancelled, and so does a
    // parent deleted while the resolution waits for the listing. A second start() while a dialog
    // is open or the listing awaited closes that dialog or drops that resolution, without a signal
    // for it. keysResolved() handlers may call start() again.
    void start(bool showApproval, QWidget *parent = nullptr);

    // The keys of the last successful resolution; protocol UnknownProtocol and no keys before.
    Solution result() const;

Q_SIGNALS:
    // success false: the user cancelled. sendUnencrypted true: nothing was to be signed or
    // encrypted, so the message may go out as it is.
    void keysResolved(bool success, bool sendUnencrypted);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
