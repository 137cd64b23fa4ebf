#pragma once

// This test program replaces the global operator new with one that counts, so
// a test (or a benchmark) can prove that a stretch of code allocated nothing.
// Link tests/support/AllocationCount.cpp into the program to use it.

namespace zindle {

long AllocationCount();

} // namespace zindle
