// Band-limited wavetable banks. Each bank keeps log2(S) - 1 levels of every
// source frame, from all harmonics below Nyquist down to the fundamental alone,
// halving the harmonic count per level. A read picks the richest level whose
// top harmonic stays at or below 0.45 x the sample rate and crossfades towards
// the next poorer level as the frequency rises, so a node reading it needs no
// anti-aliasing of its own. Transforms run only while building; reads never
// allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/synth/wavetable/shape_error.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxWavetableBanks = 16;
inline constexpr std::size_t kMaxWavetableFrames = 32;
inline constexpr std::size_t kMinWavetableFrameSize = 256;
inline constexpr std::size_t kMaxWavetableFrameSize = 4096;
inline constexpr std::uint64_t kMaxWavetableSourceSamples = 65536;
inline constexpr float kWavetableSampleLimit = 4.0f;

// Refusals of a patch's wavetable list, in the order they are checked.
enum class WavetableError : std::uint8_t {
    TooManyBanks,
    DuplicateIdentity,
    FrameCount,
    FrameSize,
    SourceSamples,
    FrameContent,
};

std::string message(WavetableError error);

struct WavetableLevel {
    // One band-limited copy of every source frame, each of the source's size.
    std::vector<std::vector<float>> frames;
    std::uint64_t highest_harmonic = 0;

    // Catmull-Rom read at a phase (periods; only the fraction counts) between
    // the two frames around a position (0 first frame, 1 last).
    float read(double phase, float position) const noexcept;
};

// The level a bank read picks for a frequency and rate and its crossfade
// weight towards the next poorer level, kept between reads: a steady pitch
// then skips the search and its divisions. Any other bank, frequency or rate
// makes the read choose again.
struct WavetableLevelChoice {
    const WavetableLevel* levels = nullptr;
    std::size_t level_count = 0;
    std::uint32_t frequency_bits = 0;
    std::uint32_t rate_bits = 0;
    std::size_t level = 0;
    float weight = 0.0f;
};

struct WavetableBankPlan {
    const WavetableSpec* spec = nullptr;
    std::uint64_t level_count = 0;
    std::uint64_t level_list_bytes = 0;  // level_count x 32
    std::uint64_t frame_count = 0;
    std::uint64_t frame_list_bytes = 0;  // frame_count x 16, per level
    std::uint64_t frame_size = 0;
    std::uint64_t frame_bytes = 0;  // frame_size x 4
    // What a reservation for the bank must hold exactly.
    std::uint64_t total_bytes = 0;
    std::uint64_t total_allocations = 0;
};

class WavetableBank {
public:
    // The list sorted by id, or the first refusal.
    static Result<std::vector<const WavetableSpec*>, WavetableError> validate(std::span<const WavetableSpec> specs);
    static Result<WavetableBankPlan, ConstructionShapeError> plan(const WavetableSpec& spec);
    // Without a reservation; the wavetable must have been validated (a refused
    // shape stops the process).
    static WavetableBank build(const WavetableSpec& spec);
    // The reservation must hold exactly the plan's totals, else the process stops.
    static WavetableBank build_reserved(const WavetableBankPlan& plan, dsp::SynthesisReservation reservation);

    // One sample at a phase (periods), frame position, frequency and rate in
    // Hz. A non-finite phase or a rate that is not positive and finite reads 0.
    static float read(std::span<const WavetableLevel> levels, double phase, float position, float frequency,
                      float sample_rate) noexcept;
    // The same bits, reusing the level chosen by the previous read.
    static float read(std::span<const WavetableLevel> levels, double phase, float position, float frequency,
                      float sample_rate, WavetableLevelChoice& choice) noexcept;
    // A run of reads: out[i] has the bits of read(levels, phases[i],
    // positions[i], frequencies[i], sample_rate, choice) made in turn, the
    // spans of equal length; the processor's vector tier reads several
    // samples at once.
    static void read_run(std::span<const WavetableLevel> levels, std::span<const double> phases,
                         std::span<const float> positions, std::span<const float> frequencies, float sample_rate,
                         WavetableLevelChoice& choice, std::span<float> out) noexcept;
    // The same run at one frequency for every read.
    static void read_run(std::span<const WavetableLevel> levels, std::span<const double> phases,
                         std::span<const float> positions, float frequency, float sample_rate,
                         WavetableLevelChoice& choice, std::span<float> out) noexcept;
    void read_run(std::span<const double> phases, std::span<const float> positions, std::span<const float> frequencies,
                  float sample_rate, WavetableLevelChoice& choice, std::span<float> out) const noexcept {
        read_run(levels_, phases, positions, frequencies, sample_rate, choice, out);
    }
    void read_run(std::span<const double> phases, std::span<const float> positions, float frequency, float sample_rate,
                  WavetableLevelChoice& choice, std::span<float> out) const noexcept {
        read_held_run(levels_, same_shapes_, phases, positions, frequency, sample_rate, choice, out);
    }
    float read(double phase, float position, float frequency, float sample_rate) const noexcept {
        return read(levels_, phase, position, frequency, sample_rate);
    }
    float read(double phase, float position, float frequency, float sample_rate,
               WavetableLevelChoice& choice) const noexcept {
        return read(levels_, phase, position, frequency, sample_rate, choice);
    }

    std::span<const WavetableLevel> levels() const noexcept { return levels_; }
    std::uint32_t id() const noexcept { return id_; }
    const std::optional<dsp::SynthesisReservation>& reservation() const noexcept { return reservation_; }
    // 4 x the samples held in all levels.
    std::uint64_t sample_bytes() const noexcept;

private:
    // read_run at one frequency, told whether every level has the first one's shape.
    static void read_held_run(std::span<const WavetableLevel> levels, bool same_shapes, std::span<const double> phases,
                              std::span<const float> positions, float frequency, float sample_rate,
                              WavetableLevelChoice& choice, std::span<float> out) noexcept;
    static WavetableBank build_from(const WavetableBankPlan& plan,
                                    std::optional<dsp::SynthesisReservation> reservation);

    // Declared first so that it goes last: the levels are freed before their
    // cost returns to the budget.
    std::optional<dsp::SynthesisReservation> reservation_;
    std::vector<WavetableLevel> levels_;
    std::uint32_t id_ = 0;
    bool same_shapes_ = false;  // every level has the first one's frame count and size
};

// Validates the list, then builds a bank per wavetable in id order without reservations.
Result<std::vector<WavetableBank>, WavetableError> build_wavetable_banks(std::span<const WavetableSpec> specs);

}  // namespace orrin::synth
