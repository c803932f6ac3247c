#include "platform/tvconfigbase.h"

TvConfigBase::~TvConfigBase() = default;
