#pragma once

#include <Vemo/vemo_export.h>

#include <gpgme++/exception.h>

#include <QString>

namespace Vemo {

// The library's exception: a bare engine error code with a message. Only the hex decoder and the
// checksum-definition reader throw it.
class VEMO_EXPORT Exception : public GpgME::Exception
{
public:
    // The message is stored in the local 8-bit encoding. With GpgME::Exception::MessageOnly, what()
    // returns the message alone.
    Exception(unsigned int error, const QString &message, GpgME::Exception::Options options);
    ~Exception() override;
};

} // namespace Vemo
