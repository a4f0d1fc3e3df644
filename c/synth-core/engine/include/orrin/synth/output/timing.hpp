// How long the output's last block took against its real-time length, shared
// with readers on other threads. The render thread is the only writer.
#pragma once

#include <atomic>
#include <cstdint>

namespace orrin::synth {

// frames × 1000000 / rate in binary32, rounded to the nearest microsecond and
// held within 0..=2^32 − 1 (NaN gives 0).
std::uint32_t block_real_time_us(std::uint64_t frames, float sample_rate) noexcept;

struct CallbackTiming {
    std::atomic<std::uint32_t> elapsed_us{0};
    std::atomic<std::uint32_t> real_time_us{0};
    std::atomic<std::uint32_t> overruns{0};
    // Totals since the output started; `late` is set once a block overran.
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint8_t> late{0};

    // Stores one block's times (the elapsed time saturated) and counts it; a
    // block that took longer than its real-time length counts as an overrun.
    void record(std::uint64_t frames_in_block, float sample_rate, std::uint64_t elapsed) noexcept;
};

}  // namespace orrin::synth
