#pragma once

// This test program replaces the global operator new with one that counts, so
// a test can prove that a stretch of code allocated nothing.

namespace zindle {

long AllocationCount();

} // namespace zindle
