/*
 * Defines the out-of-line virtual destructor of the configuration base class.
 */
#include <Vemo/platform/tvconfigbase.h>

TvConfigBase::~TvConfigBase() = default;
