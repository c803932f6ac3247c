#pragma once

#include <Vemo/vemo_export.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Vemo {

// Watches files and directories, everything below an added directory included, and reports
// changes in batches: triggered() once, then directoryChanged() for every directory that got new
// entries, then fileChanged() for every changed, vanished or new file, each in ascending order.
// A delay gathers a burst of changes into one batch; with the default delay 0 every change is
// reported at once. Directory links are followed, but a directory is never entered twice, so link
// cycles end. Black and white lists hold case-insensitive file-name wildcards.
class VEMO_EXPORT FileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FileSystemWatcher(QObject *parent = nullptr);
    // Watches paths as given and scans the directories among them at once; since nothing is known
    // yet, their entries form a first batch that is reported before this constructor returns.
    FileSystemWatcher(const QStringList &paths, QObject *parent);
    ~FileSystemWatcher() override;

    // Off: nothing is watched; a batch already waiting is still delivered. On again: entries that
    // appeared meanwhile are reported as new; other changes made meanwhile are not seen.
    void setEnabled(bool enable);
    bool isEnabled() const;

    // In milliseconds.
    void setDelay(int delay);
    int delay() const;

    void addPaths(const QStringList &paths);
    void addPath(const QString &path);
    void removePaths(const QStringList &paths);
    void removePath(const QString &path);

    // Entries whose name matches are ignored; already watched paths that match stop being watched.
    void blacklistFiles(const QStringList &patterns);
    // When not empty, only entries whose name matches are reported or newly watched.
    void whitelistFiles(const QStringList &patterns);

Q_SIGNALS:
    void directoryChanged(const QString &path);
    void fileChanged(const QString &path);
    void triggered();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
