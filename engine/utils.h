#pragma once
#include "vemo_export.h"
#include <string>
namespace Vemo {
VEMO_EXPORT std::string hexencode(const std::string &s);
}
