#pragma once

#include <Vemo/vemo_export.h>

#include <QWidget>

#include <memory>
#include <vector>

namespace Vemo {

class KeyserverConfig;

// Edits an ordered list of directory services for X.509 use: lists them, adds the Active
// Directory entry or an LDAP server, edits the selected server in an EditDirectoryServiceDialog
// (window-modal, without blocking) and deletes entries.
class VEMO_EXPORT DirectoryServicesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DirectoryServicesWidget(QWidget *parent = nullptr);
    ~DirectoryServicesWidget() override;

    void setKeyservers(const std::vector<KeyserverConfig> &keyservers);
    std::vector<KeyserverConfig> keyservers() const;

    // Read-only: nothing can be added, edited or deleted.
    void setReadOnly(bool readOnly);

public Q_SLOTS:
    void clear();

Q_SIGNALS:
    // After every change of the list: rows added or removed, an entry replaced (also by an
    // accepted edit dialog that altered nothing).
    void changed();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
