#include <Vemo/selection/keyresolver.h>

#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/whenkeycachelisted_p.h>
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/keyresolvercore_p.h>
#include <Vemo/selection/newkeyapprovaldialog.h>
#include <Vemo/widgets/modalrun_p.h>

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

using namespace Vemo;

class KeyResolver::Private
{
public:
    Private(KeyResolver *qq, bool encrypt, bool sign, GpgME::Protocol format, bool allowMixed)
        : q(qq), core(encrypt, sign, format), format(format), encrypt(encrypt), sign(sign), allowMixed(allowMixed)
    {
        core.setAllowMixedProtocols(allowMixed);
    }

    ~Private() { dropDialog(); }

    void resolve(bool showApproval, const QPointer<QWidget> &parent, bool hadParent);
    void showApprovalDialog(const KeyResolverCore::Result &result, QWidget *parent);
    void dialogAccepted();
    Solution expandUnresolvedGroups(Solution solution) const;
    void dropDialog();

    KeyResolver *const q;
    KeyResolverCore core;
    Solution result;
    const GpgME::Protocol format;
    const bool encrypt;
    const bool sign;
    const bool allowMixed;
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    // Guarded: the dialog is also a child of the caller's widget, which may go first.
    QPointer<NewKeyApprovalDialog> dialog;
    Qt::WindowFlags windowFlags;
    // Counts start() calls, so that the late cancel of a dialog that went away unanswered is not
    // taken for the outcome of a later start.
    unsigned int starts = 0;
    // The resolution waiting for the cache's first listing; a later start() replaces it.
    WhenKeyCacheListed cacheListed;
    // Looked up when the next resolution runs, as the look-ups need the cache's keys.
    QStringList signingKeys;
};

void KeyResolver::Private::dropDialog()
{
    if (!dialog) {
        return;
    }
    // Its signals are of no interest any more; it may be the sender of the signal being handled
    // right now, so it goes later.
    QObject::disconnect(dialog, nullptr, q, nullptr);
    dialog->hide();
    dialog->deleteLater();
    dialog.clear();
}

KeyResolver::Solution KeyResolver::Private::expandUnresolvedGroups(Solution solution) const
{
    std::optional<QStringList> groupNames;
    int lookups = 0;
    for (auto it = solution.encryptionKeys.begin(); it != solution.encryptionKeys.end(); ++it) {
        if (!it.value().empty()) {
            continue;
        }
        const QString &address = it.key();
        // A recipient without an address is left for the user, as the resolution left it.
        if (GpgME::UserID::addrSpecFromString(address.toUtf8().constData()).empty()) {
            continue;
        }
        // Any key for the mailbox, even one the resolution turned down, means the address is meant
        // as a mailbox and not as a group's name.
        if (!cache->findBestByMailBox(address.toUtf8().constData(), solution.protocol, KeyCache::EncryptUsage)
                .isNull()) {
            continue;
        }
        const KeyGroup group = Selection::findGroupByAddress(
            *cache, address, solution.protocol, KeyCache::EncryptUsage, groupNames, lookups);
        if (group.isNull()) {
            continue;
        }
        qCDebug(vemoLogCategory) << "expandUnresolvedGroups"
                                 << "Expanding unresolved" << address << "with matching group";
        std::vector<GpgME::Key> keys(group.keys().cbegin(), group.keys().cend());
        std::sort(keys.begin(), keys.end(), [](const GpgME::Key &a, const GpgME::Key &b) {
            if (a.isNull() || b.isNull()) {
                return !a.isNull() && b.isNull();
            }
            const int byName = QString::localeAwareCompare(
                Formatting::nameAndEmailForSummaryLine(a), Formatting::nameAndEmailForSummaryLine(b));
            if (byName != 0) {
                return byName < 0;
            }
            const char *fa = a.primaryFingerprint();
            const char *fb = b.primaryFingerprint();
            return std::strcmp(fa ? fa : "", fb ? fb : "") < 0;
        });
        it.value() = std::move(keys);
    }
    return solution;
}

void KeyResolver::Private::resolve(bool showApproval, const QPointer<QWidget> &parent, bool hadParent)
{
    if (!signingKeys.isEmpty()) {
        core.setSigningKeys(std::exchange(signingKeys, {}));
    }
    const KeyResolverCore::Result resolution = core.resolve();
    const bool allResolved = resolution.flags & KeyResolverCore::AllResolved;
    if (allResolved && !showApproval) {
        result = resolution.solution;
        Q_EMIT q->keysResolved(true, false);
        return;
    }
    if (hadParent && !parent) {
        // Nobody is left to approve: a cancel.
        qCDebug(vemoLogCategory) << "KeyResolver::start: the parent widget went away before the key look-ups";
        Q_EMIT q->keysResolved(false, false);
        return;
    }
    if (allResolved) {
        qCDebug(vemoLogCategory) << "No need for the user showing approval anyway.";
    }
    showApprovalDialog(resolution, parent);
}

void KeyResolver::Private::showApprovalDialog(const KeyResolverCore::Result &result, QWidget *parent)
{
    const Solution preferred = expandUnresolvedGroups(result.solution);
    const Solution alternative = expandUnresolvedGroups(result.alternative);

    dropDialog();
    dialog = new NewKeyApprovalDialog(
        encrypt, sign, core.normalizedSender(), preferred, alternative, allowMixed, format, parent, windowFlags);
    // One outcome per dialog: one deleted unanswered (with the caller's window, say) is a cancel.
    ModalRun::open(dialog, q, [this, start = starts](int outcome) {
        if (start != starts) {
            return;
        }
        if (outcome == QDialog::Accepted) {
            dialogAccepted();
        } else {
            Q_EMIT q->keysResolved(false, false);
        }
    });
}

void KeyResolver::Private::dialogAccepted()
{
    result = dialog->result();
    Q_EMIT q->keysResolved(true, false);
}

KeyResolver::KeyResolver(bool encrypt, bool sign, GpgME::Protocol format, bool allowMixed)
    : d(new Private(this, encrypt, sign, format, allowMixed))
{ }

KeyResolver::~KeyResolver() = default;

void KeyResolver::setRecipients(const QStringList &addresses)
{
    d->core.setRecipients(addresses);
}

void KeyResolver::setSender(const QString &sender)
{
    d->core.setSender(sender);
}

void KeyResolver::setOverrideKeys(const QMap<GpgME::Protocol, QMap<QString, QStringList>> &overrides)
{
    d->core.setOverrideKeys(overrides);
}

void KeyResolver::setSigningKeys(const QStringList &fingerprints)
{
    d->signingKeys += fingerprints;
}

void KeyResolver::setPreferredProtocol(GpgME::Protocol protocol)
{
    d->core.setPreferredProtocol(protocol);
}

void KeyResolver::setMinimumValidity(int validity)
{
    d->core.setMinimumValidity(validity);
}

void KeyResolver::setDialogWindowFlags(Qt::WindowFlags flags)
{
    d->windowFlags = flags;
}

void KeyResolver::start(bool showApproval, QWidget *parent)
{
    qCDebug(vemoLogCategory) << "Starting ";
    // One outcome per resolution: the dialog of an earlier one ends here without an answer (its
    // late cancel, from its deletion, carries the earlier count and is not taken for this one).
    ++d->starts;
    d->dropDialog();
    if (!d->sign && !d->encrypt) {
        Q_EMIT keysResolved(true, true);
        return;
    }
    // The look-ups need the cache's keys. The GUI never waits for them: on a cache that has not
    // listed yet the resolution goes on at the listing's end (unless a later start() replaced it
    // or this object went), and the caller's window may be gone by then.
    d->cacheListed.run(
        this, [this, showApproval, guardedParent = QPointer<QWidget>(parent), hadParent = parent != nullptr] {
            d->resolve(showApproval, guardedParent, hadParent);
        });
}

KeyResolver::Solution KeyResolver::result() const
{
    return d->result;
}
