// A sample with its pyramid of successively halved copies, so that a read at a
// high playback rate takes a level whose band limit suits the rate instead of
// aliasing. Levels are built once, off the audio thread; reads allocate
// nothing and touch at most two levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/dsp/sinc/read.hpp"
#include "orrin/synth/sample/data.hpp"

namespace orrin::synth {

struct SampleLevel {
    std::vector<float> left;
    std::vector<float> right;
    double ratio = 1.0;  // source frames / level frames
    std::size_t frames() const noexcept { return left.size(); }
};

// The level lengths of a frame count, so their storage can be reserved
// exactly before they are built.
struct SampleLevelPlan {
    static constexpr std::size_t kMaxLevels = 21;

    std::uint64_t frames = 0;
    std::array<std::uint64_t, kMaxLevels> lengths{};
    std::uint8_t level_count = 0;
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    // Frames 1..=2097152 (else InvalidShape). Each level halves the previous
    // one rounding up, down to a level of one frame.
    static Result<SampleLevelPlan, dsp::StorageLayoutError> create(std::uint64_t frames) noexcept;
    // Bytes of one channel of level k (1-based), frames × 4.
    std::uint64_t channel_bytes(std::size_t k) const noexcept { return lengths[k - 1] * 4; }
};

// One level of one read: the level's channels, the position scaled to it and
// the kernel rate (at most 2).
struct LevelRead {
    std::span<const float> left;
    std::span<const float> right;
    std::uint64_t frames = 0;
    double position = 0.0;
    double rate = 0.0;
};

class PreparedSample;
using PreparedSampleHandle = dsp::SharedHandle<PreparedSample>;

// Why a budgeted preparation was refused; the reservation has gone back to
// its budget.
enum class PreparedSampleRefusal : std::uint8_t { FramesDiffer, ReservationDiffers };
std::string message(PreparedSampleRefusal refusal);

class PreparedSample {
public:
    static constexpr std::uint64_t kMaxFrames = 2'097'152;
    static constexpr float kMaxAmplitude = 4.0f;

    // Refuses more than 2097152 frames, then any value that is not finite or
    // beyond ±4; builds nothing then.
    static Result<PreparedSampleHandle, RecordError> create(SampleDataHandle sample, SampleEdge edge,
                                                            SampleReduction reduction);
    // Builds the planned levels under a reservation that holds exactly the
    // plan's storage, and keeps the reservation with them.
    static Result<PreparedSampleHandle, PreparedSampleRefusal> with_reservation(const SampleLevelPlan& plan,
                                                                                SampleDataHandle sample,
                                                                                SampleEdge edge,
                                                                                SampleReduction reduction,
                                                                                dsp::SynthesisReservation reservation);

    // Level k (0 the source), position in source frames wrapped or clamped
    // into the level, kernel rate min(rate / ratio, 2). k must exist.
    LevelRead read_level(std::size_t k, double position, double rate) const noexcept;
    dsp::SincFrame read_level_sample(std::size_t k, double position, double rate) const noexcept;
    // Position in source frames, rate in source frames per output sample (its
    // magnitude; non-finite counts as 0). Blends the two levels around the rate.
    dsp::SincFrame read(double position, double rate) const noexcept;
    // Lane by lane equal to `read`.
    std::array<dsp::SincFrame, 4> read4(std::span<const double, 4> positions,
                                        std::span<const double, 4> rates) const noexcept;
    std::array<dsp::SincFrame, 8> read8(std::span<const double, 8> positions,
                                        std::span<const double, 8> rates) const noexcept;

    const SampleData& source() const noexcept { return *sample_; }
    const SampleDataHandle& sample() const noexcept { return sample_; }
    std::uint64_t frames() const noexcept { return sample_->frames(); }
    std::span<const SampleLevel> levels() const noexcept { return levels_; }
    std::size_t level_count() const noexcept { return levels_.size(); }
    // 1 for the source, the level's ratio otherwise.
    double ratio(std::size_t k) const noexcept { return k == 0 ? 1.0 : levels_[k - 1].ratio; }
    SampleEdge edge() const noexcept { return edge_; }
    SampleReduction reduction() const noexcept { return reduction_; }
    const dsp::SincKernel& kernel() const noexcept { return *kernel_; }
    bool has_reservation() const noexcept { return reservation_.has_value(); }

    PreparedSample(PreparedSample&&) noexcept = default;

private:
    PreparedSample(SampleDataHandle sample, SampleEdge edge, SampleReduction reduction, const SampleLevelPlan* plan,
                   std::optional<dsp::SynthesisReservation> reservation);

    // Level choice of one read: level f, blend weight t towards level f + 1.
    struct LevelChoice {
        std::size_t level = 0;
        double weight = 0.0;
        double rate = 0.0;
    };
    LevelChoice choose(double rate) const noexcept;
    template <std::size_t N>
    std::array<dsp::SincFrame, N> read_lanes(std::span<const double, N> positions,
                                             std::span<const double, N> rates) const noexcept;

    SampleDataHandle sample_;
    std::vector<SampleLevel> levels_;
    const dsp::SincKernel* kernel_;
    SampleEdge edge_;
    SampleReduction reduction_;
    std::optional<dsp::SynthesisReservation> reservation_;
};

}  // namespace orrin::synth
