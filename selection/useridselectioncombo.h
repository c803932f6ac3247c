#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/engine/keyusage.h>

#include <QWidget>

#include <gpgme++/global.h>

#include <memory>

class QComboBox;

namespace GpgME {
class Key;
class UserID;
} // namespace GpgME

namespace Vemo {

class KeyFilter;

// A combo box from which the user picks one user ID (an identity of a key of the key cache), with
// a "Show certificate list" button beside it that only asks the application to show its own list.
// Loads lazily like KeySelectionCombo: until the cache has listed it is disabled and shows
// "Loading keys ...". The chosen user ID is kept across every later change of the list.
class VEMO_EXPORT UserIDSelectionCombo : public QWidget
{
    Q_OBJECT
public:
    explicit UserIDSelectionCombo(QWidget *parent = nullptr);
    explicit UserIDSelectionCombo(bool secretOnly, QWidget *parent = nullptr);
    // The usage only picks the icon of each entry; filtering is the key filter's task.
    explicit UserIDSelectionCombo(KeyUsage::Flags usage, QWidget *parent = nullptr);
    explicit UserIDSelectionCombo(KeyUsage::Flag usage, QWidget *parent = nullptr);
    UserIDSelectionCombo(bool secretOnly, KeyUsage::Flags usage, QWidget *parent = nullptr);
    ~UserIDSelectionCombo() override;

    void setKeyFilter(const std::shared_ptr<const KeyFilter> &filter);
    std::shared_ptr<const KeyFilter> keyFilter() const;

    // Shows only the keys with a user ID containing id, taken as literal text and compared
    // without regard to letter case; a user ID with the address id becomes the fall-back choice.
    void setIdFilter(const QString &id);
    QString idFilter() const;

    // The key of the current user ID.
    GpgME::Key currentKey() const;
    // Selects the key's first user ID in the list's order.
    void setCurrentKey(const GpgME::Key &key);
    void setCurrentKey(const QString &fingerprint);

    // Null while a custom item is current.
    GpgME::UserID currentUserID() const;
    // Selects the entry with the same user-ID text on the same key; else the perfect id match or
    // the default key. A null user ID selects the first custom item.
    void setCurrentUserID(const GpgME::UserID &userID);
    // The row of the combo's model (custom items counted) showing userID, or -1.
    int findUserId(const GpgME::UserID &userID) const;

    QComboBox *combo() const;

    void prependCustomItem(const QIcon &icon, const QString &text, const QVariant &data);
    void prependCustomItem(const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip);
    void appendCustomItem(const QIcon &icon, const QString &text, const QVariant &data);
    void appendCustomItem(const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip);
    void removeCustomItem(const QVariant &data);

    void setDefaultKey(const QString &fingerprint, GpgME::Protocol protocol);
    void setDefaultKey(const QString &fingerprint);
    QString defaultKey(GpgME::Protocol protocol) const;
    QString defaultKey() const;

    void refreshKeys();

    // The one-time set-up; the widget calls it from the event loop after construction.
    virtual void init();

Q_SIGNALS:
    void customItemSelected(const QVariant &data);
    void currentKeyChanged(const GpgME::Key &key);
    void keyListingFinished();
    void certificateSelectionRequested();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
