#pragma once

namespace zindle::bench {

// Calls to operator new so far in this program (Allocations.cpp replaces it).
long Allocations();

} // namespace zindle::bench
