#pragma once

#include <Vemo/qgpgme_export.h>

#include <QByteArray>

#include <gpgme++/interfaces/dataprovider.h>

#include <memory>

namespace QGpgME {

// A GpgME::Data provider over a byte array: reads from the start of the given bytes, writes
// into (and extends) its own copy.
class QGPGME_EXPORT QByteArrayDataProvider : public GpgME::DataProvider
{
public:
    QByteArrayDataProvider();
    explicit QByteArrayDataProvider(const QByteArray &initialData);
    ~QByteArrayDataProvider() override;

    QByteArray data() const;

    bool isSupported(Operation op) const override;
    ssize_t read(void *buffer, size_t bufSize) override;
    ssize_t write(const void *buffer, size_t bufSize) override;
    off_t seek(off_t offset, int whence) override;
    void release() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace QGpgME
