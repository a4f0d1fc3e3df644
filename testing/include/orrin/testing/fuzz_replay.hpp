// The fuzz targets' replay in the unit builds: each target's entry point,
// compiled under another name, registers itself here, and the replay program
// runs it over every file of its seed and regression folders, as the fuzzer
// would start, so a target that dies on one of them fails a unit test.
#pragma once

#include <cstddef>
#include <cstdint>

// Outside namespace orrin: the targets' using-directives, in the batches of
// the replay program, would meet another `testing`.
namespace orrin_fuzz_replay {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// Called by a static initializer of each target's replay unit.
bool register_fuzz_target(const char* name, FuzzEntry entry) noexcept;

}  // namespace orrin_fuzz_replay
