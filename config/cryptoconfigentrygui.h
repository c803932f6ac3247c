#pragma once

#include <Vemo/vemo_export.h>

#include <QObject>
#include <QString>

#include <memory>

class QGridLayout;
class QWidget;

namespace QGpgME {
class CryptoConfigEntry;
}

namespace Vemo {

class CryptoConfigGroupGUI;
class CryptoConfigModule;

// The editor of one gpgconf option on the engine configuration pages: it puts a label and an
// input widget into one row of the page's grid, shows the entry's value and writes the edited
// value back on request. The changed flag goes with changed(): edits set it, saving or loading
// clears it, and only editors whose flag is set are written.
class VEMO_EXPORT CryptoConfigEntryGUI : public QObject
{
    Q_OBJECT

public:
    // Parented to module, whose changed() follows this editor's changed(); entry is not owned.
    CryptoConfigEntryGUI(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName);
    ~CryptoConfigEntryGUI() override;

    // Writes the widget's value into the entry.
    virtual void saveValue() = 0;
    // Shows the entry's value in the widget.
    virtual void loadValue() = 0;

    // Resets the entry to the engine's own default (an unset option, not the value shown) and
    // shows it; changed() follows once when the shown value changed. The editor stays marked as
    // changed until it is saved, and saving keeps the reset instead of writing the shown value,
    // unless the user edits the widget again. A read-only entry is only reloaded.
    void resetToDefault();

    // The label text: the entry's description, or its quoted name when it has none.
    QString description() const;

    QGpgME::CryptoConfigEntry *entry() const;
    QString entryName() const;

    bool isChanged() const;
    void setChanged(bool changed);

Q_SIGNALS:
    void changed();

protected Q_SLOTS:
    void slotChanged();

protected:
    // For saveValue(): the entry did not take the widget's value. The editor stays marked and
    // the pages' save() reports the entry.
    void refuseSave();
    // The widget that shows, when a save did not take the editor's value, why it was not
    // stored; the mark goes with the next edit or load.
    void setInput(QWidget *input);

private:
    friend class CryptoConfigGroupGUI;
    enum class SaveResult {
        Unchanged,
        Written,
        Refused,
    };
    // Writes the entry when the editor is marked changed.
    SaveResult saveIfChanged();
    // After the configuration was synced: a written editor whose entry still holds the change
    // as pending (the engine did not take it), or whose entry refused it, keeps its mark and
    // shows that the value was not stored (answer true); any other written one shows the entry's
    // value as now stored.
    bool settleSave();
    // Shows the entry's value again and drops the mark; changed() follows once when the shown
    // value changed.
    void reload();
    // Runs loadValue(); answers whether the widgets reported a change meanwhile, which is not
    // passed on.
    bool loadQuietly();

    class Private;
    std::unique_ptr<Private> d;
};

// The editor for entry, chosen by its path (debug levels, scdaemon's reader), else by its
// argument type and list flag. It adds its row to layout and its widgets to widget. Null, with a
// warning, for an entry whose type has no editor.
VEMO_EXPORT CryptoConfigEntryGUI *createEntryGUI(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry,
    const QString &entryName, QGridLayout *layout, QWidget *widget);

} // namespace Vemo
