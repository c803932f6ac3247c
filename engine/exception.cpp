/*
 * Builds the GpgME exception from a raw error code and a Qt message, passing the options through.
 */
#include <Vemo/engine/exception.h>

Vemo::Exception::Exception(unsigned int error, const QString &message, GpgME::Exception::Options options)
    : GpgME::Exception(GpgME::Error(error), message.toLocal8Bit().toStdString(), options)
{ }

Vemo::Exception::~Exception() = default;
