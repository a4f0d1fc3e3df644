// The output scope's decisions (usable frame, freshness, checks, texts) and
// its painting.
#include "orrin/vale/workbench/signals/scope.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

constexpr gui::Color32 kDarkBackground{10, 13, 19, 255};
constexpr gui::Color32 kDarkBorder{40, 50, 66, 255};
constexpr gui::Color32 kDarkTopHighlight{12, 12, 12, 12};
constexpr gui::Color32 kLightBackground{239, 243, 248, 255};
constexpr gui::Color32 kRunningDot{52, 211, 153, 255};
constexpr gui::Color32 kDarkTitle{200, 212, 228, 255};
constexpr gui::Color32 kLeftTrace{83, 201, 208, 255};
// The legend colour below times 0.7 in all four channels, rounded: 220 gives 154 and 255 gives
// 179. The trace is thus dimmer than the letter R.
constexpr gui::Color32 kRightTrace{154, 122, 74, 179};
constexpr gui::Color32 kRightLegend{220, 174, 105, 255};
constexpr gui::Color32 kWarning{235, 139, 113, 255};

// Split in two because a hex escape takes in any hex digits that follow; joined, the 1 would
// become part of the last escape. The tooltip below is split for the same reason.
constexpr std::string_view kMinusOne =
    "\xe2\x88\x92"
    "1";
constexpr std::string_view kMinusInfinity = "\xe2\x88\x92\xe2\x88\x9e";
constexpr std::string_view kTooltip =
    "Actual stereo output. L is cyan, R is amber. The vertical scale stays at \xc2\xb1"
    "1; the waveform is never enlarged automatically.";

float scope_lerp(float a, float b, float f) { return a + (b - a) * f; }

gui::FontId proportional(float size) { return gui::FontId{size, gui::FontFamily::proportional()}; }

}  // namespace

// The gate for anything that reads the frame: callers may dereference it only after this returns
// true. Generation and sequence must be non-zero, the rate within 8000 to 384000 inclusive, and
// the stride 1.
bool scope_frame_usable(const std::optional<pcm::CaptureBlock>& frame) {
    return frame && frame->generation != 0 && frame->sequence != 0 && frame->sample_rate >= 8000 &&
           frame->sample_rate <= 384000 && frame->stride == 1;
}

// Showing the same block again gives an equal key, while a new sequence, generation or rate gives
// a different one. That is how a stalled feed can be told from a moving one.
std::optional<ProgressKey> scope_progress_key(const std::optional<pcm::CaptureBlock>& frame) {
    if (!scope_frame_usable(frame)) return std::nullopt;
    return ProgressKey{{frame->generation, frame->sequence, 0}, frame->sample_rate};
}

// Scans both channels. NaN sets invalid alone, while an infinity sets invalid and clipping. Peak
// takes finite samples only, so 0.5 and -1.2 give clipping with a peak of 1.2; exactly 1.0 does
// not clip.
ScopeChecks scope_sample_checks(const pcm::CaptureBlock& block) {
    ScopeChecks c;
    for (const auto* channel : {block.left, block.right}) {
        for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
            const float x = channel[i];
            if (!std::isfinite(x)) c.invalid = true;
            if (!std::isnan(x) && std::fabs(x) > 1.0f) c.clipping = true;
            if (std::isfinite(x)) c.peak = std::max(c.peak, std::fabs(x));
        }
    }
    return c;
}

std::string scope_window_text(std::uint32_t sample_rate) {
    // A block of 256 frames at 48000 lasts 5.33 ms, shown as "5.3 ms". The floor of 1 prevents
    // division by zero.
    const float ms = 256.0f / static_cast<float>(std::max<std::uint32_t>(sample_rate, 1)) * 1000.0f;
    return fmt::format("{:.1f} ms", ms);
}

std::string scope_peak_value(float peak) {
    // Written as a negation so that NaN is caught along with zero, where the logarithm has no
    // finite result. A peak of 0.5 goes on to print as "-6.0".
    if (!(peak > 0.0f)) return std::string(kMinusInfinity);
    return fmt::format("{:.1f}", 20.0f * std::log10(peak));
}

// Scales alpha together with the colour channels. Adding 0.5 rounds to nearest, and clamping comes
// before the cast because converting an out-of-range float to an 8-bit integer is undefined.
gui::Color32 scope_scaled(gui::Color32 c, float k) {
    const auto scale = [k](std::uint8_t v) {
        const float x = std::clamp(static_cast<float>(v) * k + 0.5f, 0.0f, 255.0f);
        return static_cast<std::uint8_t>(x);
    };
    return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

// Takes all decisions for one repaint without drawing, so output_scope only has to follow the
// result.
ScopeLayout scope_layout(const ScopeInput& input, gui::Rect rect, double age) {
    ScopeLayout l;
    l.rect = rect;
    // The margins hold the axis labels on the left, the title above and the legend and bottom line
    // below. A rect no wider than 42 or no taller than 52 leaves no plot.
    l.plot = {{rect.min.x + 30.0f, rect.min.y + 30.0f}, {rect.max.x - 12.0f, rect.max.y - 22.0f}};
    l.plot_drawn = l.plot.width() > 0.0f && l.plot.height() > 0.0f;
    l.usable = scope_frame_usable(input.frame);
    l.stale = age > kScopeStaleAfter;
    // Order matters: stopped outranks waiting, which outranks stale. Live sets no status key, so
    // no text covers the traces.
    if (!input.running) {
        l.state = ScopeState::Stopped;
        l.status_key = "scope.stopped";
    } else if (!l.usable) {
        l.state = ScopeState::Waiting;
        l.status_key = "scope.waiting";
    } else if (l.stale) {
        l.state = ScopeState::Stale;
        l.status_key = "scope.stale";
    } else {
        l.state = ScopeState::Live;
    }
    // The sample checks below dereference the frame, so an unusable one has to leave here.
    if (!l.usable) return l;
    const float width = rect.width();
    // Depends on freshness, not on running: after a stop, the last block stays visible until it
    // goes stale.
    l.traces = l.plot_drawn && !l.stale;
    l.window_text = width >= 140.0f;
    const ScopeChecks checks = scope_sample_checks(*input.frame);
    l.peak = checks.peak;
    // Problems come before the peak and show at any width, even for a stale frame. The peak needs
    // a width of 240 and a fresh frame.
    if (checks.invalid) {
        l.bottom = ScopeBottomLine::Invalid;
    } else if (checks.clipping) {
        l.bottom = ScopeBottomLine::Clipping;
    } else if (width >= 240.0f && !l.stale) {
        l.bottom = ScopeBottomLine::Peak;
    }
    return l;
}

// Draws 255 segments between 256 samples across the full plot width. Values beyond ±1 are pinned
// to the top or bottom edge; with the centre at y = 100 and half = 40, a sample of 0.5 lands at y
// = 80.
void draw_scope_trace(gui::Painter& painter, gui::Rect plot, std::span<const float, 256> samples, gui::Color32 color,
                      bool glow) {
    gui::Painter p = painter.with_clip(gui::rect_intersect(plot, painter.clip()));
    const float centre = plot.center().y;
    const float half = plot.height() * 0.5f;
    const auto x = [&](std::size_t j) { return plot.min.x + static_cast<float>(j) / 255.0f * plot.width(); };
    const auto y = [&](float v) { return centre - std::clamp(v, -1.0f, 1.0f) * half; };
    const gui::Color32 halo = scope_scaled(color, 0.22f);
    for (std::size_t i = 1; i < 256; ++i) {
        const float a = samples[i - 1];
        const float b = samples[i];
        // A non-finite sample removes the segments on both sides of it, leaving a gap in the
        // trace.
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        const gui::Pos2 from{x(i - 1), y(a)};
        const gui::Pos2 to{x(i), y(b)};
        // The wide, faint halo goes under the core line of the same segment.
        if (glow) p.line_segment(from, to, gui::Stroke{3.4f, halo});
        p.line_segment(from, to, gui::Stroke{1.5f, color});
    }
}

// Allocates the area, updates freshness, asks scope_layout what to show, then paints from back to
// front: background, grid, traces, texts.
gui::Response output_scope(gui::Ui& ui, const ScopeInput& input, float width, float height) {
    const gui::Vec2 avail = ui.available_size();
    // Whole units, never more than is available and never negative.
    const gui::Vec2 size{std::max(std::floor(std::min(width, avail.x)), 0.0f),
                         std::max(std::floor(std::min(height, avail.y)), 0.0f)};
    gui::Response response = ui.allocate_exact_size(size, gui::Sense::hover());
    const gui::Rect r = response.rect;
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);

    // Freshness, read and written before painting so every path sees it.
    const double since = scope_progress_update(ctx, response.id, scope_progress_key(input.frame));
    const double age = ctx.input_time() - since;
    const ScopeLayout l = scope_layout(input, r, age);
    // If blocks stop coming, nothing else here would prompt a repaint to show the stale state. The
    // extra millisecond carries the age past the limit, since the stale test is a strict
    // greater-than.
    if (l.usable && !l.stale) ctx.request_repaint_after(std::max(kScopeStaleAfter - age, 0.0) + 1e-3);

    gui::Painter p = ui.painter().with_clip(gui::rect_intersect(r, ui.clip_rect()));
    const float g = theme.dark ? 0.22f : 0.18f;
    if (theme.dark) {
        p.rect_filled(r, gui::CornerRadius::same(8), kDarkBackground);
        p.rect_stroke(r, gui::CornerRadius::same(8), gui::Stroke{1.0f, kDarkBorder}, gui::StrokeKind::Inside);
        // A thin strip just inside the border; the floor of 0 keeps it from turning inside out on
        // a very narrow scope.
        p.rect_filled(
            {{r.min.x + 1.0f, r.min.y + 1.0f}, {r.min.x + 1.0f + std::max(size.x - 2.0f, 0.0f), r.min.y + 2.5f}},
            gui::CornerRadius{}, kDarkTopHighlight);
    } else {
        p.rect_filled(r, gui::CornerRadius::same(8), kLightBackground);
        p.rect_stroke(r, gui::CornerRadius::same(8), gui::Stroke{1.0f, theme.border}, gui::StrokeKind::Inside);
    }
    const gui::Rect plot = l.plot;
    if (l.plot_drawn) {
        for (const float f : {0.25f, 0.5f, 0.75f}) {
            const float x = scope_lerp(plot.min.x, plot.max.x, f);
            p.line_segment({x, plot.min.y}, {x, plot.max.y}, gui::Stroke{0.5f, scope_scaled(theme.muted, g)});
            const float y = scope_lerp(plot.min.y, plot.max.y, f);
            // The middle horizontal line marks zero, so it is thicker and stronger than the other
            // grid lines.
            const gui::Stroke h = std::fabs(f - 0.5f) < 0.01f ? gui::Stroke{0.75f, scope_scaled(theme.muted, 0.32f)}
                                                              : gui::Stroke{0.5f, scope_scaled(theme.muted, g)};
            p.line_segment({plot.min.x, y}, {plot.max.x, y}, h);
        }
        const gui::FontId mono{10.0f, gui::FontFamily::monospace()};
        // Fractions run from the top down, which is why +1 sits at 0.
        const std::pair<float, std::string_view> axis[] = {{0.0f, "+1"}, {0.5f, "0"}, {1.0f, kMinusOne}};
        for (const auto& [f, text] : axis) {
            kit::layout_text(p, {r.min.x + 23.0f, scope_lerp(plot.min.y, plot.max.y, f)},
                             kit::Anchor{kit::Align::Max, kit::Align::Center}, text, mono, theme.muted);
        }
    }
    // The dot follows input.running, not the layout state, so it stays green while waiting or
    // stale.
    p.circle({r.min.x + 14.0f, r.min.y + 15.0f}, 3.2f, input.running ? kRunningDot : scope_scaled(theme.muted, 0.45f),
             gui::Stroke{});
    kit::layout_text(p, {r.min.x + 23.0f, r.min.y + 9.0f}, kit::Anchor{}, ui::app_key_text(ctx, "scope.output"),
                     proportional(11.5f), theme.dark ? kDarkTitle : theme.text);
    if (l.usable) {
        const pcm::CaptureBlock& block = *input.frame;
        if (l.traces) {
            // Right first, so the left trace lies on top where the two cross.
            draw_scope_trace(p, plot, std::span<const float, 256>(block.right), kRightTrace, theme.dark);
            draw_scope_trace(p, plot, std::span<const float, 256>(block.left), kLeftTrace, theme.dark);
        }
        if (l.window_text) {
            kit::layout_text(p, {r.max.x - 12.0f, r.min.y + 9.0f}, kit::Anchor{kit::Align::Max, kit::Align::Min},
                             scope_window_text(block.sample_rate), proportional(11.0f), theme.muted);
        }
        const gui::Pos2 bottom{r.max.x - 12.0f, r.max.y - 5.0f};
        const kit::Anchor right_bottom{kit::Align::Max, kit::Align::Max};
        // Reached only for a usable frame; otherwise this corner stays empty.
        switch (l.bottom) {
            case ScopeBottomLine::Invalid:
                kit::layout_text(p, bottom, right_bottom, ui::app_text(ctx, "Invalid audio sample"),
                                 proportional(11.0f), kWarning);
                break;
            case ScopeBottomLine::Clipping:
                kit::layout_text(p, bottom, right_bottom, "> 0 dBFS", proportional(11.0f), kWarning);
                break;
            case ScopeBottomLine::Peak: {
                const std::string value = scope_peak_value(l.peak);
                const kit::MessageArg args[] = {{"value", value}};
                // Formatted into a kept buffer: a settled frame allocates nothing.
                thread_local std::string peak_line;
                kit::catalog_format::format_message_into(peak_line, ui::app_text(ctx, "Peak {value} dBFS"), args);
                kit::layout_text(p, bottom, right_bottom, peak_line, proportional(11.0f), theme.muted);
                break;
            }
            case ScopeBottomLine::None: break;
        }
    }
    const kit::Anchor left_bottom{kit::Align::Min, kit::Align::Max};
    // The channel letters are painted even without a frame, unlike the traces they name.
    kit::layout_text(p, {r.min.x + 12.0f, r.max.y - 5.0f}, left_bottom, "L", proportional(11.5f), kLeftTrace);
    kit::layout_text(p, {r.min.x + 42.0f, r.max.y - 5.0f}, left_bottom, "R", proportional(11.5f), kRightLegend);
    if (!l.status_key.empty()) {
        kit::layout_text(p, plot.center(), kit::Anchor{kit::Align::Center, kit::Align::Center},
                         ui::app_key_text(ctx, l.status_key), proportional(13.0f), theme.muted);
    }
    gui::on_hover_text(ui, response, ui::app_text(ctx, kTooltip));
    return response;
}

}  // namespace orrin::vale::workbench
