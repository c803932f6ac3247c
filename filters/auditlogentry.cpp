#include <Vemo/filters/auditlogentry.h>

#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/qgpgme/job.h>

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>

#include <gpg-error.h>

#include <utility>

using namespace Vemo;

class AuditLogEntry::Private
{
public:
    QString text;
    GpgME::Error error;
};

AuditLogEntry::AuditLogEntry() : AuditLogEntry(QString(), GpgME::Error()) { }

AuditLogEntry::AuditLogEntry(const GpgME::Error &error) : AuditLogEntry(QString(), error) { }

AuditLogEntry::AuditLogEntry(const QString &text, const GpgME::Error &error) : d(new Private {text, error}) { }

AuditLogEntry::~AuditLogEntry() = default;

AuditLogEntry::AuditLogEntry(const AuditLogEntry &other) : d(other.d ? new Private(*other.d) : new Private) { }

AuditLogEntry &AuditLogEntry::operator=(const AuditLogEntry &other)
{
    if (this != &other) {
        d.reset(other.d ? new Private(*other.d) : new Private);
    }
    return *this;
}

// A moved-from entry keeps a fresh record, so that every member stays safe to
// call.
AuditLogEntry::AuditLogEntry(AuditLogEntry &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<Private>())) { }

AuditLogEntry &AuditLogEntry::operator=(AuditLogEntry &&other) noexcept
{
    if (this != &other) {
        d = std::exchange(other.d, std::make_unique<Private>());
    }
    return *this;
}

AuditLogEntry AuditLogEntry::fromJob(const QGpgME::Job *job)
{
    if (!job) {
        return AuditLogEntry();
    }
    return AuditLogEntry(job->auditLogAsHtml(), job->auditLogError());
}

GpgME::Error AuditLogEntry::error() const
{
    return d->error;
}

QString AuditLogEntry::text() const
{
    return d->text;
}

QUrl AuditLogEntry::asUrl(const QUrl &urlTemplate) const
{
    // A cancelled fetch counts as a failure too: there is no log to link to.
    if (d->error.code()) {
        switch (d->error.code()) {
        case GPG_ERR_NO_DATA:
            qCDebug(vemoLogCategory) << "not showing link (not available)";
            break;
        case GPG_ERR_NOT_IMPLEMENTED:
            qCDebug(vemoLogCategory) << "not showing link (not implemented)";
            break;
        default:
            qCDebug(vemoLogCategory) << "Error Retrieving Audit Log:" << Formatting::errorAsString(d->error);
            break;
        }
        return {};
    }
    if (d->text.isEmpty()) {
        return {};
    }
    QUrl url = urlTemplate;
    QUrlQuery query(url);
    // addQueryItem() decodes "%XX" sequences of its value, which would change the
    // log on its way through the link; escaping "%" first keeps it exactly as it
    // is.
    QString value = d->text;
    value.replace(QLatin1Char('%'), QLatin1String("%25"));
    query.addQueryItem(QStringLiteral("log"), value);
    url.setQuery(query);
    return url;
}

QDebug operator<<(QDebug debug, const AuditLogEntry &entry)
{
    const bool spacing = debug.autoInsertSpaces();
    debug.setAutoInsertSpaces(false);
    debug << "AuditLogEntry(" << Formatting::errorAsString(entry.error()) << ", " << entry.text() << ")";
    debug.setAutoInsertSpaces(spacing);
    return debug.maybeSpace();
}
