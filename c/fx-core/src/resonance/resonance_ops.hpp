// The resonance suppressor: a decimated analysis ring transformed a few steps
// per frame, a peak search against local backgrounds, and four dynamic notch
// bands that cut the persistent peaks in both channels. No latency.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/fft/prepared/fft.hpp"
#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx {

struct ResonancePeak {
    double frequency = 0.0;  // Hz; 0 = empty
    double cut = 0.0;        // dB; 0 = empty
    friend bool operator==(const ResonancePeak&, const ResonancePeak&) = default;
};
using ResonancePeaks = std::array<ResonancePeak, 4>;

struct ResonanceDetection {
    double low_hz = 0.0;
    double high_hz = 0.0;
    double prominence_db = 0.0;
    double floor_db = 0.0;
    double maximum_cut_db = 0.0;
    double q = 1.0;
};

// The four largest cuts among the spectrum's prominent peaks, at least the
// notch spacing apart. `prefix` holds the spectrum's running sums from 0.
ResonancePeaks find_resonance_peaks(std::span<const double> spectrum, std::span<const double> prefix,
                                    const ResonanceDetection& detection, double bin_width) noexcept;

// The bins find_resonance_peaks reads of a spectrum of `len` bins: spectrum[k]
// and prefix[k] below the count, and prefix at the count.
std::size_t resonance_search_bins(std::size_t len, const ResonanceDetection& detection, double bin_width) noexcept;

class ResonanceAnalyzer {
public:
    // Allocates every list; never on the render thread.
    explicit ResonanceAnalyzer(const ResonanceShape& shape);
    void reset() noexcept;
    // Peaks when this frame finished an analysis.
    std::optional<ResonancePeaks> push(float left, float right, const ResonanceDetection& detection) noexcept;
    // Frames of a run through the anti-aliasing cascades in place, both
    // channels at once (decimating shapes only; the others keep them).
    void band_limit(std::span<WideFrame> frames) noexcept;
    // One frame after the cascades. `whole`: an analysis not yet stepped is
    // captured and transformed at once (the stepped transform's bits), its
    // peaks still given on the frame the steps would have ended on.
    std::optional<ResonancePeaks> push_limited(float left, float right, const ResonanceDetection& detection,
                                               bool whole) noexcept;
    // Frames of a run after the cascades, as push_limited with `whole` frame by
    // frame, up to and including the first that finishes an analysis (its
    // peaks in `peaks`); returns the frames taken.
    std::size_t push_run(std::span<const WideFrame> frames, const ResonanceDetection& detection,
                         std::optional<ResonancePeaks>& peaks) noexcept;

    const ResonanceShape& shape() const noexcept { return shape_; }
    double bin_width() const noexcept { return shape_.analysis_rate / static_cast<double>(shape_.fft_size); }
    dsp::StorageSize buffers() const noexcept;

private:
    // Ahead: transformed already, `ahead_` frames before the stepped transform would finish.
    enum class Phase : std::uint8_t { Idle, Capturing, Transforming, Ahead };

    std::optional<ResonancePeaks> finish(const ResonanceDetection& detection) noexcept;
    ResonancePeaks search(const ResonanceDetection& detection) const noexcept;
    // The power spectrum's first `bins` bins and their running sums from the transformed arrays.
    void compute_spectrum(std::uint64_t bins) noexcept;
    std::optional<ResonancePeaks> transform_whole(const ResonanceDetection& detection) noexcept;
    std::optional<ResonancePeaks> ahead_or_finish(const ResonanceDetection& detection) noexcept;
    // The whole window windowed straight into the blocked transform's places
    // (bit-reversed, each 64-block's square transposed) of `re` and `im`.
    void capture_reversed(float* re, float* im) const noexcept;
    // A run's capture, transform and early search, in stack scratch where it fits.
    void analyse_whole(const ResonanceDetection& detection) noexcept;
    void write_ring(std::span<const WideFrame> frames) noexcept;

    Phase phase_ = Phase::Idle;
    std::uint64_t capture_start_ = 0;
    std::uint64_t copied_ = 0;
    fft::FftCursor cursor_;
    fft::PreparedFft<float> fft_;
    std::vector<std::array<float, 2>> ring_;
    std::vector<float> window_;
    std::vector<float> real_;
    std::vector<float> imaginary_;
    std::vector<double> spectrum_;
    std::vector<double> prefix_;
    ResonanceShape shape_;
    std::array<std::array<filter::SvfDesign64, 6>, 2> antialias_{};
    std::uint64_t write_index_ = 0;
    std::uint64_t decimation_counter_ = 0;
    std::uint64_t hop_countdown_ = 0;
    std::uint64_t ahead_ = 0;
    std::uint64_t step_calls_ = 0;  // frames a stepped transform takes
    std::uint64_t silent_ = 0;      // the ring's newest frames that are zero (at most the ring)
    // Runs take the spectrum while the transform is fresh; its peaks still wait for their frame.
    bool spectrum_ready_ = false;
    // The spectrum and its sums hold +0 only (a silent window's, written once).
    bool spectrum_zero_ = false;
    // Runs search the fresh spectrum at once (its arrays hot); the peaks stand
    // for the finish frame's search if its detection has the same bits.
    bool peaks_ready_ = false;
    // The analysis was transformed in scratch: real_ and imaginary_ do not hold
    // it (a finish that needs it captures the window again from the ring).
    bool transform_in_scratch_ = false;
    // window_[n - i] has window_[i]'s bits: runs read the first half only.
    bool mirrored_window_ = false;
    ResonanceDetection early_detection_;
    ResonancePeaks early_peaks_{};
};

struct NotchBand {
    std::array<filter::SvfDesign64, 2> designs{};  // left, right
    double centre = 0.0;
    double target_frequency = 0.0;  // 0: free
    double depth = 0.0;
    double target_depth = 0.0;
    double hold_ms = 0.0;
    bool active = false;
    bool steal = false;

    static NotchBand create(float rate) noexcept;
};

struct ResonanceSuppressor {
    static constexpr std::size_t kControls = 11;

    ResonanceAnalyzer analyzer;
    std::array<NotchBand, 4> bands{};
    ResonanceDetection detection;
    double attack = 0.0;
    double release = 0.0;
    double steal_release = 0.0;
    double glide = 0.0;
    double mix = 0.0;
    filter::ParameterRamp difference;
    double persistence_ms = 0.0;
    std::uint8_t retune = 0;
    std::array<double, kControls> copies{};
    float sample_rate = 0.0f;

    ResonanceSuppressor(const ResonanceShape& shape, std::span<const double> values);
};

void resonance_suppressor_update(ResonanceSuppressor& s, std::span<const double> values) noexcept;
StereoFrame resonance_suppressor_process(ResonanceSuppressor& s, StereoFrame in) noexcept;
// A run with the controls held: the frame step's bits and state.
void resonance_suppressor_process_run(ResonanceSuppressor& s, std::span<const WideFrame> in,
                                      std::span<StereoFrame> out) noexcept;
void resonance_suppressor_reset(ResonanceSuppressor& s) noexcept;
bool resonance_suppressor_at_rest(const ResonanceSuppressor& s) noexcept;
// Matches a finished analysis's peaks to the bands.
void resonance_match_bands(ResonanceSuppressor& s, ResonancePeaks peaks) noexcept;

namespace detail {

template <StudioKind K>
struct StudioOps;

template <>
struct StudioOps<StudioKind::Resonance> {
    using State = ResonanceSuppressor;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept {
        resonance_suppressor_update(state, values);
    }
    static StereoFrame process(State& state, StereoFrame in, double) noexcept {
        return resonance_suppressor_process(state, in);
    }
    static void process_held(State& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
        resonance_suppressor_process_run(state, in, out);
    }
    static void reset(State& state) noexcept { resonance_suppressor_reset(state); }
    static bool at_rest(const State& state, std::span<const ControlSlot>) noexcept {
        return resonance_suppressor_at_rest(state);
    }
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State& state) noexcept;
};

}  // namespace detail
}  // namespace orrin::fx
