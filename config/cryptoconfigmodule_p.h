#pragma once

// The pages and group blocks of CryptoConfigModule. Not installed.

#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace QGpgME {
class CryptoConfigComponent;
class CryptoConfigEntry;
class CryptoConfigGroup;
} // namespace QGpgME

namespace Vemo {

class CryptoConfigEntryGUI;
class CryptoConfigGroupGUI;
class CryptoConfigModule;

// The rows of one option group on a component page.
class CryptoConfigGroupGUI : public QObject
{
public:
    CryptoConfigGroupGUI(CryptoConfigModule *module, QGpgME::CryptoConfigGroup *group,
        const std::vector<QGpgME::CryptoConfigEntry *> &entries, QGridLayout *layout, QWidget *parent);

    // Writes the changed editors into their entries; answers whether any entry was written. The
    // marks stay until settleSave(), after the sync, which keeps those of the editors whose
    // value was not taken and appends them to refused.
    bool save();
    void settleSave(std::vector<CryptoConfigEntryGUI *> *refused);
    void load();
    void defaults();

private:
    std::vector<CryptoConfigEntryGUI *> mEntryGUIs;
};

// One tab: the groups of one component in a three-column grid (icon, label, editor).
class CryptoConfigComponentGUI : public QWidget
{
public:
    CryptoConfigComponentGUI(CryptoConfigModule *module, QGpgME::CryptoConfigComponent *component,
        const QSet<QString> &excludedEntries, QWidget *parent = nullptr);

    bool save();
    void settleSave(std::vector<CryptoConfigEntryGUI *> *refused);
    void load();
    void defaults();

private:
    std::vector<CryptoConfigGroupGUI *> mGroupGUIs;
};

} // namespace Vemo
