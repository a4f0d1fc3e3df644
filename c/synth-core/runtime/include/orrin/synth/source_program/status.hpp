// What a supplying output's owner can read of its source program while the
// render thread runs it. Held by reference; every word is written with a
// single atomic store and may be read at any time.
#pragma once

#include <atomic>
#include <cstdint>

namespace orrin::synth {

// A program that plays a musical timeline into the engine's tracks.
class SourceProgram;

struct SourceProgramStatus {
    enum class Fault : std::uint8_t {
        None = 0,
        EventEmission = 1,
        CallbackBlockRejected = 2,
        ReservedTrackTouched = 3,
    };

    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint64_t> cursor[3] = {0, 0, 0};
    std::atomic<bool> running{false};  // a program is present and its cursor not finished
    std::atomic<Fault> fault{Fault::None};
};

}  // namespace orrin::synth
