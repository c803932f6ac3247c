#pragma once

#include <Vemo/vemo_export.h>

#include <QString>

#include <gpgme++/error.h>

#include <memory>

class QDebug;
class QUrl;

namespace QGpgME {
class Job;
}

namespace Vemo {

// The engine's audit log of one operation (HTML) together with the error of fetching it. Message
// boxes and the audit-log viewer decide from both whether and how to show the log.
class VEMO_EXPORT AuditLogEntry
{
public:
    AuditLogEntry();
    explicit AuditLogEntry(const GpgME::Error &error);
    AuditLogEntry(const QString &text, const GpgME::Error &error);
    ~AuditLogEntry();

    AuditLogEntry(const AuditLogEntry &other);
    AuditLogEntry &operator=(const AuditLogEntry &other);
    // A moved-from entry reads as an empty entry without error.
    AuditLogEntry(AuditLogEntry &&other) noexcept;
    AuditLogEntry &operator=(AuditLogEntry &&other) noexcept;

    // The log of a finished job; an empty entry for a null job.
    static AuditLogEntry fromJob(const QGpgME::Job *job);

    GpgME::Error error() const;
    QString text() const;

    // The template with the query item "log" (the HTML text) appended, or an empty URL when there
    // is no log to link to. The text comes back from the link's query unchanged.
    QUrl asUrl(const QUrl &urlTemplate) const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo

VEMO_EXPORT QDebug operator<<(QDebug debug, const Vemo::AuditLogEntry &entry);
