// The benchmark executable counts its operator new calls (allocation_count.cpp).
#pragma once

#include <cstdint>

// Allocations through operator new since the program started, all threads.
std::uint64_t bench_allocations();

// For frames that must allocate nothing: when `allocations` is not 0, says
// what allocated and ends the program with a failure, so that the benchmark
// run stops.
void bench_require_no_allocations(std::uint64_t allocations, const char* what);
