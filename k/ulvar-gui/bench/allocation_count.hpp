// The benchmark executable counts its operator new calls (allocation_count.cpp).
#pragma once

#include <cstdint>

// Allocations through operator new since the program started, all threads.
std::uint64_t bench_allocations();
