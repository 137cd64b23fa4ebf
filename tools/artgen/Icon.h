#pragma once

// The game's launcher icon: a kid in the second seat's colour smiling over the island,
// drawn from circles, ellipses and a rounded tile, transparent outside it.

#include <string>

namespace zindle::art {

// A size × size RGBA picture as PNG bytes; empty when size is not positive.
std::string IconPng(int size);

} // namespace zindle::art
