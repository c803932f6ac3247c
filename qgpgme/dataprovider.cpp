/*
 * A GpgME data provider over an in-memory QByteArray. Read, write and seek share one offset into
 * the array, so the order of calls decides where bytes go. data() returns the bytes as they stand
 * after the writes, and release() leaves them in place.
 */
#include <Vemo/qgpgme/dataprovider.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace QGpgME;

class QByteArrayDataProvider::Private
{
public:
    QByteArray array;
    // The position that read, write and seek share; it may lie past the array's end after a seek
    // and stays between 0 and INT_MAX.
    qint64 off = 0;
};

QByteArrayDataProvider::QByteArrayDataProvider() : d(std::make_unique<Private>()) { }

QByteArrayDataProvider::QByteArrayDataProvider(const QByteArray &initialData) : d(std::make_unique<Private>())
{
    d->array = initialData;
}

QByteArrayDataProvider::~QByteArrayDataProvider() = default;

QByteArray QByteArrayDataProvider::data() const
{
    return d->array;
}

bool QByteArrayDataProvider::isSupported(Operation) const
{
    return true;
}

ssize_t QByteArrayDataProvider::read(void *buffer, size_t bufSize)
{
    if (bufSize == 0) {
        return 0;
    }
    if (!buffer) {
        errno = EINVAL;
        return -1;
    }
    // At or past the end, including after a seek beyond it, a read reports end of data rather than
    // an error.
    if (d->off >= d->array.size()) {
        return 0;
    }
    // Example: with 10 bytes and off at 8, a request for 4 copies 2 bytes and leaves off at 10.
    const qint64 amount = std::min<qint64>(qint64(bufSize), d->array.size() - d->off);
    std::memcpy(buffer, d->array.constData() + d->off, size_t(amount));
    d->off += amount;
    return ssize_t(amount);
}

ssize_t QByteArrayDataProvider::write(const void *buffer, size_t bufSize)
{
    if (bufSize == 0) {
        return 0;
    }
    // The second test is written as a subtraction so that off + bufSize cannot overflow; together
    // the two tests keep the end offset at most INT_MAX, the same bound as seek().
    if (!buffer || bufSize > size_t(std::numeric_limits<int>::max())
        || d->off > std::numeric_limits<int>::max() - qint64(bufSize)) {
        errno = EINVAL;
        return -1;
    }
    const qint64 end = d->off + qint64(bufSize);
    if (end > d->array.size()) {
        // A seek past the end leaves a gap that reads as zero bytes.
        const qint64 old = d->array.size();
        d->array.resize(end);
        if (d->off > old) {
            // Example: with 4 bytes, a seek to 6 and a write of 2, the array grows to 8 and bytes
            // 4 and 5 are zeroed before the write fills bytes 6 and 7.
            std::memset(d->array.data() + old, 0, size_t(d->off - old));
        }
    }
    std::memcpy(d->array.data() + d->off, buffer, bufSize);
    d->off = end;
    return ssize_t(bufSize);
}

off_t QByteArrayDataProvider::seek(off_t offset, int whence)
{
    qint64 base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = d->off;
        break;
    case SEEK_END:
        base = d->array.size();
        break;
    default:
        errno = EINVAL;
        return off_t(-1);
    }
    const qint64 target = base + qint64(offset);
    // Uses the same upper bound as write(), so an offset set here cannot push write's end
    // computation past the int range.
    if (target < 0 || target > std::numeric_limits<int>::max()) {
        errno = EINVAL;
        return off_t(-1);
    }
    // Seeking past the end is allowed, as for files.
    d->off = target;
    return off_t(target);
}

void QByteArrayDataProvider::release()
{
    // The bytes stay readable through data() after the GpgME::Data is gone.
}
