#pragma once

#include <Vemo/qgpgme/job.h>

#include <QStringList>

#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <vector>

namespace QGpgME {

// Lists the keys matching patterns: one nextKey() per key, then one result() with all of them.
class QGPGME_EXPORT KeyListJob : public Job
{
    Q_OBJECT
public:
    ~KeyListJob() override;

    // Empty patterns list all keys. A start error is returned at once; the job then emits
    // done() only (no result()) and deletes itself.
    virtual GpgME::Error start(const QStringList &patterns, bool secretOnly = false);

Q_SIGNALS:
    void nextKey(const GpgME::Key &key);
    void result(const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys = {},
        const QString &auditLogAsHtml = {}, const GpgME::Error &auditLogError = {});

protected:
    KeyListJob(std::unique_ptr<GpgME::Context> context, bool remote, bool includeSigs, bool validate,
        QObject *parent = nullptr);
    friend class ProtocolBackend;
};

} // namespace QGpgME
