#pragma once

// The editors behind createEntryGUI(). Not installed.

#include <Vemo/config/cryptoconfigentrygui.h>

#include <QList>
#include <QUrl>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class TvLineEdit;

namespace Vemo {

class FileNameRequester;
class ReaderPortSelection;

// Every editor takes (module, entry, entry name, layout, widget): it builds its widgets as
// children of widget in the layout's next free row (label in column 1, input in column 2) and
// either disables them for a read-only entry or connects the input's change signal to
// slotChanged(). The value is loaded afterwards, by whoever built the editor.

class CryptoConfigEntryLineEdit : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryLineEdit(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    TvLineEdit *mLineEdit = nullptr;
};

class CryptoConfigEntryDebugLevel : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryDebugLevel(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    QComboBox *mComboBox = nullptr;
};

// A file name; the button asks for a name to save to, so the file need not exist yet.
class CryptoConfigEntryPath : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryPath(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    FileNameRequester *mFileNameRequester = nullptr;
};

// An existing directory.
class CryptoConfigEntryDirPath : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryDirPath(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    FileNameRequester *mFileNameRequester = nullptr;
};

class CryptoConfigEntrySpinBox : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    enum Kind {
        Int = 0,
        UInt = 1,
        ListOfNone = 2,
    };

    CryptoConfigEntrySpinBox(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    Kind mKind = Int;
    // A double spin box without decimals holds every value of the three kinds exactly, the
    // unsigned values above the signed range included.
    QDoubleSpinBox *mNumInput = nullptr;
};

class CryptoConfigEntryCheckBox : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryCheckBox(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    QCheckBox *mCheckBox = nullptr;
};

// A list of LDAP servers, edited in a dialog of its own; the row shows how many are configured.
class CryptoConfigEntryLDAPURL : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryLDAPURL(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

    void setURLList(const QList<QUrl> &urls);

private Q_SLOTS:
    void slotOpenDialog();

private:
    QLabel *mLabel = nullptr;
    QPushButton *mPushButton = nullptr;
    QList<QUrl> mURLList;
};

class CryptoConfigEntryReaderPort : public CryptoConfigEntryGUI
{
    Q_OBJECT
public:
    CryptoConfigEntryReaderPort(CryptoConfigModule *module, QGpgME::CryptoConfigEntry *entry, const QString &entryName,
        QGridLayout *layout, QWidget *widget);
    void saveValue() override;
    void loadValue() override;

private:
    ReaderPortSelection *mReaderPort = nullptr;
};

} // namespace Vemo
