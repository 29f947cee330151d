// The heap allocations the benchmark program has made so far (every
// operator new is counted; see session_bench.cpp).
#pragma once

#include <cstdint>

int64_t BenchAllocationCount();
