/*
 * Turns a render-ahead block geometry and a sample rate into one fixed delivery delay for timed
 * input, or an error text when either is refused.
 */
#include "orrin/service/timed_input/policy.hpp"

#include "orrin/pcm/render_ahead/channel.hpp"

namespace orrin::service {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint64_t kMarginNanos = 2'000'000;

}  // namespace

Result<TimedInputBounds, std::string> timed_input_policy(std::uint32_t sample_rate, std::uint64_t block_length,
                                                         std::uint64_t block_count) {
    if (block_length < 1 || block_length > 4096 || block_count < 2 || block_count > 16) {
        return fail(pcm::RenderAheadError::of(pcm::RenderAheadError::Kind::InvalidPolicy).message());
    }
    if (sample_rate == 0) return fail(std::string("MIDI output rate must be positive"));
    // At most 4096 × 17 frames: the product stays far inside 64 bits.
    const std::uint64_t frames = block_length * (block_count + 1);
    // Rounded up, so a fractional nanosecond never shortens the window: 512 frames by 2 blocks at
    // 48000 gives 1536 frames, 32000000 ns, and the margin makes it 34000000.
    const std::uint64_t window = (frames * kNanosPerSecond + sample_rate - 1) / sample_rate;
    const std::uint64_t total = window + kMarginNanos;
    const synth::MidiDuration delay{total / kNanosPerSecond, static_cast<std::uint32_t>(total % kNanosPerSecond)};
    // Low rates can reach this: 69632 frames at 1000 Hz last more than 69 s. Exactly 60 s still
    // passes.
    if (delay.total_nanos() > 60 * kNanosPerSecond) {
        return fail(synth::MidiScheduleError::of(synth::MidiScheduleError::Kind::InvalidBounds).message());
    }
    return TimedInputBounds{.delivery_delay = delay};
}

}  // namespace orrin::service
