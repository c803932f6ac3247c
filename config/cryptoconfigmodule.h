#pragma once

#include <Vemo/vemo_export.h>

#include <QStringList>
#include <QTabWidget>

#include <gpgme++/error.h>

#include <memory>

namespace QGpgME {
class CryptoConfig;
}

namespace Vemo {

// Shows and edits the engine's gpgconf options: one tab per component (gpg, gpgsm, gpg-agent,
// dirmngr, ...), one block of rows per option group and one editor per option. The configuration
// is read once, in the constructor; options above the expert level and options that the installed
// engine no longer honours get no row.
//
// The application listens to changed() and calls save(), reset(), defaults() and cancel().
class VEMO_EXPORT CryptoConfigModule : public QTabWidget
{
    Q_OBJECT

public:
    // config is not owned and must outlive the module: the editors keep its entries.
    explicit CryptoConfigModule(QGpgME::CryptoConfig *config, QWidget *parent = nullptr);
    ~CryptoConfigModule() override;

    // True when no component page could be built and a hint to run gpgconf is shown instead.
    bool hasError() const;

    // Writes every changed editor into its entry and, when at least one was written, syncs the
    // configuration with the engine. Returns the sync's error (no error when nothing was to be
    // written); after a failure a warning names the error and the editors stay marked as
    // changed, so a later save() tries again. An entry that does not take its editor's value (a
    // directory service the engine cannot be given) is named in a warning and keeps its editor
    // marked, while the other edits are written; save() then returns GPG_ERR_INV_VALUE.
    GpgME::Error save();
    // Shows the configuration's current values again and drops the editors' changed marks;
    // changed() follows once for each editor whose shown value changed.
    void reset();
    // Resets every writable option to the engine's default and shows it; the next save() writes
    // the defaults. changed() follows once for each editor whose shown value changed.
    void defaults();
    // Drops every unsaved change of the configuration object and shows its values again, as
    // reset() does. The module stays usable.
    void cancel();

    // Component names in the fixed order gpg, gpgsm, gpg-agent, dirmngr, pinentry, scdaemon,
    // then the others sorted.
    static QStringList sortComponentList(const QStringList &components);
    // The groups of a known component in its fixed order, then the others sorted.
    static QStringList sortGroupList(const QString &componentName, const QStringList &groups);

Q_SIGNALS:
    // An editor's value was changed, by the user or by reset() or defaults().
    void changed();

private:
    void init();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
