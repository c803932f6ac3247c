#include "engine/utils.h"
std::string Vemo::hexencode(const std::string &s) { std::string r = s; for (auto &c : r) if (c == ' ') c = '+'; return r; }
