#pragma once

// Heap allocations made so far by the whole program (a replaced global operator new).
long AllocationCount();
