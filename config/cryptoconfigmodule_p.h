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

    // Writes the changed editors into their entries; answers whether any entry was written and
    // appends the editors whose entry refused the value to refused. The marks stay until
    // markSaved(), which keeps those of the refused editors.
    bool save(std::vector<CryptoConfigEntryGUI *> *refused);
    void markSaved();
    void load();
    void defaults();

private:
    std::vector<CryptoConfigEntryGUI *> mEntryGUIs;
    std::vector<CryptoConfigEntryGUI *> mRefused;
};

// One tab: the groups of one component in a three-column grid (icon, label, editor).
class CryptoConfigComponentGUI : public QWidget
{
public:
    CryptoConfigComponentGUI(CryptoConfigModule *module, QGpgME::CryptoConfigComponent *component,
        const QSet<QString> &excludedEntries, QWidget *parent = nullptr);

    bool save(std::vector<CryptoConfigEntryGUI *> *refused);
    void markSaved();
    void load();
    void defaults();

private:
    std::vector<CryptoConfigGroupGUI *> mGroupGUIs;
};

} // namespace Vemo
