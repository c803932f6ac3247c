#pragma once

// What the key selection combo and the user-ID selection combo keep and do alike: the model stack
// below the combo box, the default keys, the id filter, the loading entry with the enabled state
// to restore after it, and the reporting of the current item. Each combo's Private derives from it;
// the templates take the combo itself (both have the same operations and signals).

#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/keyselectioncombo_p.h>

#include <QComboBox>
#include <QMap>
#include <QSignalBlocker>

#include <gpgme++/key.h>

#include <memory>

namespace Vemo::Selection {

class ComboState
{
public:
    ComboState(Rows rows, bool secretOnly, KeyUsage::Flags usage);

    // The filter, sort and custom-items proxies over source, children of owner.
    void stackProxies(QObject *owner, QAbstractItemModel *source);
    // The same in two steps: the proxies, and later (linkProxies(), from init()) each over the one
    // below it, the filter proxy over source. Linking connects a proxy to its source's many
    // signals; a combo whose list stays empty until its first listing links them then, so that a
    // dialog of many combos is built at once. Until then the combo lists its custom items only.
    void createProxies(QObject *owner, QAbstractItemModel *source);
    void linkProxies();

    void useKeyCache();
    // Lets the default key through the filters and returns its fingerprint.
    QString acceptDefaultKey() { return filterProxy->acceptDefaultKey(defaultKeys); }
    void setIdFilter(const QString &id);
    // Makes current the first entry with the id filter's address (letter case aside); false when
    // there is none.
    bool selectPerfectIdMatch() const;
    void updateToolTip();
    void addCustomItem(
        bool prepend, const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip);
    // The current listing's end: the loading entry goes and the remembered state comes back.
    void endListing();
    int rowOfFingerprint(const QString &fingerprint) const;

    template<typename Combo>
    void updateWithDefaultKey(Combo *q)
    {
        q->setCurrentKey(acceptDefaultKey());
    }

    template<typename Combo>
    void reportCurrentItem(Combo *q, int row) const
    {
        if (row < 0 || row >= customProxy->rowCount()) {
            return;
        }
        const int leading = customProxy->leadingCount();
        if (row >= leading && row < leading + customProxy->sourceCount()) {
            Q_EMIT q->currentKeyChanged(combo->currentData(KeyRole).template value<GpgME::Key>());
        } else if (const QVariant data = combo->currentData(Qt::UserRole); data != QVariant(loadingKeysData)) {
            // The loading entry is the combo's own, not one of the caller's items.
            Q_EMIT q->customItemSelected(data);
        }
    }

    template<typename Combo>
    void init(Combo *q)
    {
        {
            // The stack's list is empty until the first listing: the reset of linking it leaves the
            // current entry as it was, and the combo reports no change.
            const QSignalBlocker blocker(q);
            linkProxies();
        }
        QObject::connect(cache.get(), &KeyCache::keyListingDone, q, [this, q]() {
            if (!initialListingDone) {
                useKeyCache();
                // Settled now, so that the filters do not change again while the removal of the
                // loading entry is still being announced to the views.
                acceptDefaultKey();
            }
            endListing();
            Q_EMIT q->keyListingFinished();
        });
        QObject::connect(q, &Combo::keyListingFinished, q, [this, q]() {
            if (!initialListingDone) {
                updateWithDefaultKey(q);
                initialListingDone = true;
            }
        });

        if (cache->initialized()) {
            useKeyCache();
            Q_EMIT q->keyListingFinished();
        } else {
            q->refreshKeys();
        }

        QObject::connect(combo, &QComboBox::currentIndexChanged, q, [this]() { updateToolTip(); });
    }

    template<typename Combo>
    void setCurrentKey(Combo *q, const GpgME::Key &key)
    {
        const char *fingerprint = key.primaryFingerprint();
        const int row = rowOfFingerprint(QString::fromLatin1(fingerprint ? fingerprint : ""));
        if (row >= 0 && !key.isNull()) {
            combo->setCurrentIndex(row);
        } else if (!selectPerfectIdMatch()) {
            updateWithDefaultKey(q);
        }
        updateToolTip();
    }

    template<typename Combo>
    void setCurrentKey(Combo *q, const QString &fingerprint)
    {
        const GpgME::Key current = q->currentKey();
        if (!current.isNull() && !fingerprint.isEmpty()
            && QString::fromLatin1(current.primaryFingerprint()) == fingerprint) {
            Q_EMIT q->currentKeyChanged(current);
            return;
        }
        const int row = fingerprint.isEmpty() ? -1 : rowOfFingerprint(fingerprint);
        if (row >= 0) {
            combo->setCurrentIndex(row);
        } else if (!selectPerfectIdMatch()) {
            combo->setCurrentIndex(0);
        }
        updateToolTip();
    }

    template<typename Combo>
    void refreshKeys(Combo *q)
    {
        // A listing under way already shows its loading entry and remembers the state to restore.
        if (!enabledPending) {
            enabledToRestore = q->isEnabled();
            enabledPending = true;
            q->setEnabled(false);
            {
                const QSignalBlocker blocker(q);
                addCustomItem(true, QIcon(), loadingText(), loadingKeysData, QString());
                combo->setCurrentIndex(0);
            }
        }
        cache->reload(GpgME::UnknownProtocol, KeyCache::NormalReload);
    }

    static QString loadingText();

    const Rows rows;
    AbstractKeyListModel *model = nullptr;
    // The model below the filter proxy.
    QAbstractItemModel *stackSource = nullptr;
    SortFilterProxyModel *filterProxy = nullptr;
    SortAndFormatCertificatesProxyModel *sortProxy = nullptr;
    CustomItemsProxyModel *customProxy = nullptr;
    // The combo box showing the stack, and the widget that takes the tool tip and the enabled
    // state (the same object for the key combo).
    QComboBox *combo = nullptr;
    QWidget *widget = nullptr;
    std::shared_ptr<KeyCache> cache;
    QMap<GpgME::Protocol, QString> defaultKeys;
    bool enabledToRestore = true;
    bool enabledPending = false;
    bool secretOnly;
    bool initialListingDone = false;
    QString perfectMatchMbox;
    QVariant savedCustomData;
    KeyUsage::Flags usage;
};

} // namespace Vemo::Selection
