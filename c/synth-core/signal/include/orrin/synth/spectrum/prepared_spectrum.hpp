// The prepared form of a patch's spectrum: every partial keeps its authored
// values beside its complex start value and the wrapped phase step to the same
// partial of the next frame, so the spectral morph node only looks values up
// and blends them. Trigonometry and wrapping run once, at preparation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/synth/wavetable/shape_error.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxSpectrumFrames = 64;
inline constexpr std::size_t kMaxSpectrumPartials = 64;

enum class SpectralField : std::uint8_t { Ratio, Level, Phase };

// The field's name as refusals spell it: "ratio", "level" or "phase".
std::string_view field_name(SpectralField field) noexcept;

class SpectrumShapeError {
public:
    enum class Kind : std::uint8_t {
        FrameCount,     // "expected 1..=64 frames"
        PartialFrames,  // "expected 1..=64 equal-length partial frames"
        InvalidPartial,
    };

    static SpectrumShapeError frame_count() noexcept { return SpectrumShapeError(Kind::FrameCount, {}, 0, 0); }
    static SpectrumShapeError partial_frames() noexcept { return SpectrumShapeError(Kind::PartialFrames, {}, 0, 0); }
    static SpectrumShapeError invalid_partial(SpectralField field, std::size_t frame, std::size_t partial) noexcept {
        return SpectrumShapeError(Kind::InvalidPartial, field, frame, partial);
    }

    Kind kind() const noexcept { return kind_; }
    // The frame-shape refusals carry no payload; these are for InvalidPartial.
    SpectralField field() const noexcept { return field_; }
    std::size_t frame() const noexcept { return frame_; }
    std::size_t partial() const noexcept { return partial_; }

    std::string message() const;
    friend bool operator==(const SpectrumShapeError&, const SpectrumShapeError&) = default;

private:
    SpectrumShapeError(Kind kind, SpectralField field, std::size_t frame, std::size_t partial) noexcept
        : kind_(kind), field_(field), frame_(frame), partial_(partial) {}
    Kind kind_;
    SpectralField field_;
    std::size_t frame_;
    std::size_t partial_;
};

struct PreparedPartial {
    double real = 0.0;            // level x cos(2 pi phase_fraction)
    double imaginary = 0.0;       // level x sin(2 pi phase_fraction)
    double phase_fraction = 0.0;  // phase - trunc(phase), in (-1, 1)
    double phase_step = 0.0;      // to the next frame, in [-0.5, 0.5); 0 in the last frame
    float ratio = 0.0f;
    float level = 0.0f;
    float phase = 0.0f;
    friend bool operator==(const PreparedPartial&, const PreparedPartial&) = default;
};

using SpectrumFrames = std::span<const std::vector<SpectralPartial>>;
using PreparedFrame = std::vector<PreparedPartial>;

struct SpectrumPlan {
    SpectrumFrames frames;
    std::uint64_t frame_count = 0;
    std::uint64_t frame_list_count = 0;  // the frame count again: the list's length
    std::uint64_t frame_list_bytes = 0;  // frame_count x 16
    std::uint64_t partial_count = 0;
    std::uint64_t frame_bytes = 0;  // partial_count x 48
    // What a reservation for the spectrum must hold exactly.
    std::uint64_t total_bytes = 0;
    std::uint64_t total_allocations = 0;
};

// The two frames around a morph position and the fraction between them.
struct SpectrumFramePair {
    std::size_t first = 0;
    std::size_t second = 0;
    double fraction = 0.0;
    friend bool operator==(const SpectrumFramePair&, const SpectrumFramePair&) = default;
};

class PreparedSpectrum {
public:
    static Status<SpectrumShapeError> validate(SpectrumFrames frames);
    static Result<SpectrumPlan, ConstructionShapeError> plan(SpectrumFrames frames);
    // For validated spectra: a refused shape stops the process.
    static PreparedSpectrum build(SpectrumFrames frames);
    // The prepared frames of a plan; the caller owns the reservation.
    static PreparedSpectrum from_plan(const SpectrumPlan& plan);

    // Position clamped to 0..=1 (non-finite counts as 0) over frames.size() - 1.
    static SpectrumFramePair frame_pair(std::size_t frame_count, double position) noexcept;
    SpectrumFramePair frame_pair(double position) const noexcept { return frame_pair(frames_.size(), position); }

    std::span<const PreparedFrame> frames() const noexcept { return frames_; }

private:
    explicit PreparedSpectrum(std::vector<PreparedFrame> frames) noexcept : frames_(std::move(frames)) {}
    std::vector<PreparedFrame> frames_;
};

// Shared read-only by every voice whose spectral morph node reads it.
using PreparedSpectrumHandle = dsp::SharedHandle<PreparedSpectrum>;

// Start values and phase steps of every partial, in the authored order.
std::vector<PreparedFrame> prepare_spectrum_frames(SpectrumFrames frames);

}  // namespace orrin::synth
