// ui/name_entry.h — the bottom-strip line that asks a high scorer for a name.
#pragma once
#include <string>

namespace ui {

std::string EnterName();  // 1..8 characters, bytes 32..255; returns on Enter

}  // namespace ui
