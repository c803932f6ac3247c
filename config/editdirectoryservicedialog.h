#pragma once

#include <Vemo/vemo_export.h>

#include <QDialog>

#include <memory>

namespace Vemo {

class KeyserverConfig;

// Edits one LDAP directory service: host, port, authentication with user and password,
// connection security, base DN and additional flags. OK is enabled only while the input is
// usable; problems are shown in the dialog, never in a message box. The dialog remembers its size.
class VEMO_EXPORT EditDirectoryServiceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditDirectoryServiceDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~EditDirectoryServiceDialog() override;

    void setKeyserver(const KeyserverConfig &keyserver);
    // The value given, with the fields the user changed replaced: unchanged, it is that value
    // itself (a stored server string stays as it is stored), and a changed stored string keeps
    // the spelling of the fields the user left alone.
    KeyserverConfig keyserver() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
