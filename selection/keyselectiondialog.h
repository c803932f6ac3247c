#pragma once

#include <Vemo/selection/keyusagemask.h>
#include <Vemo/vemo_export.h>

#include <QDialog>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <gpgme++/key.h>

#include <memory>
#include <vector>

class QPoint;

namespace GpgME {
class KeyListResult;
}

namespace Vemo {

class KeyListViewItem;

// Lets the user pick one or several keys that fit a key usage mask. The dialog lists the keys
// with engine jobs of its own (one per wanted protocol), not from the key cache, so that it also
// sees keys the cache has not caught up with. Keys listed without validation are listed again
// with validation before they are judged; OK is enabled only while every selected key passes the
// usage check. Size and column layout are kept in the state group "Key Selection Dialog".
class VEMO_EXPORT KeySelectionDialog : public QDialog, public KeySelectionKeyUsage
{
    Q_OBJECT
public:
    enum Option {
        RereadKeysButton = 0x1,
        CertManagerButton = 0x2,
        MultiSelection = 0x4,
        RememberChoiceBox = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Shows no keys until setKeys() is called; starts no listing.
    KeySelectionDialog(QWidget *parent = nullptr, Options options = Options());
    // These list the keys themselves, from the event loop (in exec(), say) once it runs, so that a
    // box about a failed listing never comes up inside the constructor.
    KeySelectionDialog(const QString &title, const QString &text, const std::vector<GpgME::Key> &selectedKeys = {},
        unsigned int keyUsage = AllKeys, bool extendedSelection = false, bool rememberChoice = false,
        QWidget *parent = nullptr, bool modal = true);
    KeySelectionDialog(const QString &title, const QString &text, const QString &initialQuery,
        const std::vector<GpgME::Key> &selectedKeys, unsigned int keyUsage = AllKeys, bool extendedSelection = false,
        bool rememberChoice = false, QWidget *parent = nullptr, bool modal = true);
    KeySelectionDialog(const QString &title, const QString &text, const QString &initialQuery,
        unsigned int keyUsage = AllKeys, bool extendedSelection = false, bool rememberChoice = false,
        QWidget *parent = nullptr, bool modal = true);
    ~KeySelectionDialog() override;

    void setText(const QString &text);
    void setKeys(const std::vector<GpgME::Key> &keys);

    const std::vector<GpgME::Key> &selectedKeys() const;
    // Null when several items may be selected or nothing is.
    GpgME::Key selectedKey() const;
    QString fingerprint() const;
    QStringList fingerprints() const;
    QStringList pgpKeyFingerprints() const;
    QStringList smimeFingerprints() const;
    bool rememberSelection() const;

private Q_SLOTS:
    void slotRereadKeys();
    void slotStartCertificateManager(const QString &query);
    void slotStartCertificateManager();
    void slotStartSearchForExternalCertificates();
    void slotKeyListResult(const GpgME::KeyListResult &result);
    void slotSelectionChanged();
    void slotCheckSelection();
    void slotCheckSelection(Vemo::KeyListViewItem *item);
    void slotRMB(Vemo::KeyListViewItem *item, const QPoint &pos);
    void slotRecheckKey();
    void slotTryOk();
    void slotOk();
    void slotCancel();
    void slotSearch(const QString &text);
    void slotSearch();
    void slotFilter();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::KeySelectionDialog::Options)
