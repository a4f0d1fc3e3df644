// The output scope: the newest 256 captured output frames, left over right,
// on a fixed ±1 scale, with its status, window length and peak line; and the
// signal plot of one watched signal's observed values as dots over time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/pcm/waveform/writer/capture.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

// What the scope draws this frame.
struct ScopeInput {
    std::optional<pcm::CaptureBlock> frame;
    bool running = false;
};

inline constexpr double kScopeStaleAfter = 0.35;

// Blocks come from the engine: only a published block of a known rate at
// stride 1 is drawn.
bool scope_frame_usable(const std::optional<pcm::CaptureBlock>& frame);

// The progress key of a frame: generation, sequence and rate of a usable
// frame, none for every unusable one.
std::optional<ProgressKey> scope_progress_key(const std::optional<pcm::CaptureBlock>& frame);

enum class ScopeState : std::uint8_t { Waiting, Live, Stale, Stopped };
enum class ScopeBottomLine : std::uint8_t { None, Invalid, Clipping, Peak };

struct ScopeChecks {
    bool invalid = false;   // some sample is not finite
    bool clipping = false;  // some |x| > 1; NaN never, infinity does
    float peak = 0.0f;      // the largest |x| of both channels
};
ScopeChecks scope_sample_checks(const pcm::CaptureBlock& block);

// "5.3 ms" for 48000 Hz.
std::string scope_window_text(std::uint32_t sample_rate);
// The peak in dBFS with one decimal, "−∞" for silence.
std::string scope_peak_value(float peak);

// What the scope shows in `rect` for a frame `age` seconds old, without
// painting: tests and the painter read the same decisions.
struct ScopeLayout {
    ulvar::gui::Rect rect;
    ulvar::gui::Rect plot;
    bool plot_drawn = false;  // grid, axis labels and traces have room
    bool usable = false;
    bool stale = false;
    ScopeState state = ScopeState::Waiting;
    bool traces = false;
    bool window_text = false;
    ScopeBottomLine bottom = ScopeBottomLine::None;
    float peak = 0.0f;
    // The key of the centred status text; empty when there is none.
    std::string_view status_key;
};
ScopeLayout scope_layout(const ScopeInput& input, ulvar::gui::Rect rect, double age);

// Draws the scope in a new hover-only area of at most the desired size and
// returns its response with the tooltip set. A live frame asks for one
// repaint at its staleness deadline.
ulvar::gui::Response output_scope(ulvar::gui::Ui& ui, const ScopeInput& input, float width, float height);

// One channel as 255 segments; a segment with a sample that is not finite is
// left out, samples beyond ±1 sit on the plot's edge.
void draw_scope_trace(ulvar::gui::Painter& painter, ulvar::gui::Rect plot, std::span<const float, 256> samples,
                      ulvar::gui::Color32 color, bool glow);
// Each byte times k, rounded, clamped to a byte.
ulvar::gui::Color32 scope_scaled(ulvar::gui::Color32 c, float k);

// A read-only view of the live signal history: its frames in order, oldest
// first, and the rate it carries.
struct SignalSlotValue {
    double value = 0.0;
    bool binary64 = true;
};
struct SignalFrameView {
    std::uint64_t position = 0;
    std::uint32_t sample_rate = 0;
    std::array<std::optional<SignalSlotValue>, 8> slots;
};
struct SignalHistoryView {
    std::span<const std::optional<SignalFrameView>> frames;
    std::optional<float> sample_rate;
};

// The dots of one slot as fractions of the strip (s across from the left, t
// up from the bottom), and the label; no label without a sample.
struct SignalPlotPoint {
    double s = 0.0;
    double t = 0.0;
};
struct SignalPlotModel {
    std::span<const SignalPlotPoint> points;
    std::optional<std::string> label;
};
// `points` is filled (cleared first) and the model views it.
SignalPlotModel signal_plot_model(const SignalHistoryView& history, std::size_t slot,
                                  std::vector<SignalPlotPoint>& points);

inline constexpr float kSignalPlotHeight = 46.0f;
inline constexpr ulvar::gui::Color32 kSignalDotColor{84, 213, 175, 255};
void signal_plot(ulvar::gui::Ui& ui, const SignalHistoryView& history, std::size_t slot);

}  // namespace orrin::vale::workbench
