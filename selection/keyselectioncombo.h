#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/engine/keyusage.h>

#include <QComboBox>

#include <gpgme++/global.h>

#include <memory>

namespace GpgME {
class Key;
}

namespace Vemo {

class KeyFilter;

// A combo box from which the user picks one key of the key cache. It loads lazily: until the
// cache has listed it is disabled and shows "Loading keys ...". The user's choice is kept across
// every later change of the list.
class VEMO_EXPORT KeySelectionCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit KeySelectionCombo(QWidget *parent = nullptr);
    explicit KeySelectionCombo(bool secretOnly, QWidget *parent = nullptr);
    // The usage only picks the icon of each key; filtering is the key filter's task.
    explicit KeySelectionCombo(KeyUsage::Flags usage, QWidget *parent = nullptr);
    explicit KeySelectionCombo(KeyUsage::Flag usage, QWidget *parent = nullptr);
    KeySelectionCombo(bool secretOnly, KeyUsage::Flags usage, QWidget *parent = nullptr);
    ~KeySelectionCombo() override;

    void setKeyFilter(const std::shared_ptr<const KeyFilter> &filter);
    std::shared_ptr<const KeyFilter> keyFilter() const;

    // Shows only the keys with a user ID containing id, taken as literal text and compared
    // without regard to letter case; a key with the address id becomes the fall-back choice.
    void setIdFilter(const QString &id);
    QString idFilter() const;

    GpgME::Key currentKey() const;
    void setCurrentKey(const GpgME::Key &key);
    void setCurrentKey(const QString &fingerprint);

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

    // The one-time set-up; the combo calls it from the event loop after construction.
    virtual void init();

Q_SIGNALS:
    void customItemSelected(const QVariant &data);
    void currentKeyChanged(const GpgME::Key &key);
    void keyListingFinished();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
