/*
 * Lays out, drives and paints a row of segments of which one index is the choice.
 * segmented_control measures the labels, allocates one track, applies a keyboard step to the
 * focused segment, then walks the segments from left to right to hit-test, select, report and
 * paint them. The caller's chosen index is the shared state: the keyboard step writes it before
 * the walk, and clicks write it during the walk. Focus lives in the context under ids built from
 * segment positions, so the same id function must serve the keyboard step and the walk.
 */
#include "orrin/ulvar/kit/components/segmented_control.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;

namespace {

// The colour channels equal the alpha, which is white in premultiplied form: white(80) is {80, 80,
// 80, 80}.
Color32 white(std::uint8_t a) { return {a, a, a, a}; }

// The fixed part must stay larger than what paint_segment sets aside. Without an icon that is 8 of
// the 22, and with a 15 point icon it is 21 + 8 = 29 of the 38, so a label fits on one line at
// natural width.
float natural_width(gui::Ui& ui, const Segment& s, float font_size) {
    return text_width(ui.painter(), s.label, {font_size, gui::FontFamily::proportional()}) +
           (s.icon == kNoIcon ? 22.0f : 38.0f);
}

}  // namespace

// Auto resolves to the Medium numbers in a comfortable theme and to the Small ones otherwise.
SegmentedMetrics segmented_metrics(const Theme& theme, ControlSize size) {
    switch (size) {
        case ControlSize::Auto:
            return theme.comfortable ? SegmentedMetrics{12.5f, 28.0f, 6, 4} : SegmentedMetrics{12.0f, 24.0f, 6, 4};
        case ControlSize::Small: return {12.0f, 24.0f, 6, 4};
        case ControlSize::Medium: return {12.5f, 28.0f, 6, 4};
        case ControlSize::Large: return {12.5f, 34.0f, 7, 5};
    }
    // Reached only for a value outside the four cases above.
    return {};
}

// Both p and the result are positions among the enabled segments, not segment indices; the caller
// maps them back. If several keys are pressed in one frame, the first test that matches wins.
std::optional<std::size_t> segment_key_step(gui::Context& ctx, std::size_t p, std::size_t n) {
    // Guards the modulo below against zero and End against wrapping to a huge index.
    if (n == 0) return std::nullopt;
    if (ctx_key_pressed(ctx, gui::Key::ArrowRight)) return (p + 1) % n;
    // Adding n before subtracting keeps the unsigned value from dropping below zero: p = 0 with n
    // = 3 gives 2, the last position.
    if (ctx_key_pressed(ctx, gui::Key::ArrowLeft)) return (p + n - 1) % n;
    if (ctx_key_pressed(ctx, gui::Key::Home)) return 0;
    if (ctx_key_pressed(ctx, gui::Key::End)) return n - 1;
    return std::nullopt;
}

namespace {

// Up to 16 entries in place, more on the heap: a frame of the usual few
// segments allocates nothing.
template <class T>
class SegmentScratch {
public:
    // The capacity given here fixes the storage for the object's lifetime: reserving makes
    // large_.capacity() non-zero, and the other methods test that to pick the vector.
    explicit SegmentScratch(std::size_t capacity) {
        if (capacity > small_.size()) large_.reserve(capacity);
    }
    // Precondition: no more pushes than the capacity given to the constructor, because the
    // in-place branch does not grow. Both uses below push at most once per segment.
    void push_back(T value) {
        if (large_.capacity() > 0) {
            large_.push_back(value);
        } else {
            small_[size_] = value;
        }
        ++size_;
    }
    // Returns a copy; i must be below size(), since neither branch checks it.
    T operator[](std::size_t i) const { return large_.capacity() > 0 ? large_[i] : small_[i]; }
    std::size_t size() const noexcept { return size_; }

private:
    std::array<T, 16> small_{};
    std::vector<T> large_;
    std::size_t size_ = 0;
};

}  // namespace

// A chosen index beyond the segments is allowed and shows no selection. The returned response
// joins the track with its segments and is marked changed when a key step picks another index.
gui::Response segmented_control(gui::Ui& ui, const SegmentedControlOptions& options, std::size_t& chosen,
                                std::span<const Segment> segments) {
    gui::Context& ctx = ui.ctx();
    const Theme theme = theme_for_ui(ui);
    const SegmentedMetrics m = segmented_metrics(theme, options.size);
    const gui::Id base = id_with(ui.id(), options.id_salt);
    const gui::Id segments_id = gui::child_id(base, "segments");
    // Ids depend on the position, so focus stays with the position if the caller reorders the
    // labels.
    const auto segment_id = [&](std::size_t i) { return id_with_str(segments_id, "seg", i); };

    SegmentScratch<float> widths(segments.size());
    // Two points of inset at either end of the track; the scale and the starting x below rely on
    // the same 4 and 2.
    float natural = 4.0f;
    for (const Segment& s : segments) {
        const float w = natural_width(ui, s, m.font_size);
        widths.push_back(w);
        natural += w;
    }
    float width = options.width.value_or(natural);
    // NaN would pass through the min and max below, as its comparisons are false, and reach the
    // layout.
    if (std::isnan(width)) width = natural;
    // The lower bound is applied last, so it wins even when less than 4 points are available, and
    // the scale below cannot turn negative.
    width = std::max(std::min(width, ui.available_width()), 4.0f);
    const gui::Rect track = ui.allocate_space({width, m.height});
    gui::Response all = ui.interact(track, base, gui::Sense::hover());

    // Keyboard step first, so a new choice is painted in this frame.
    SegmentScratch<std::size_t> enabled(segments.size());
    // In a disabled Ui the list stays empty, so the key loop below does not run.
    if (ui.enabled()) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].enabled) enabled.push_back(i);
        }
    }
    bool key_changed = false;
    if (const auto focused = ctx.focused()) {
        for (std::size_t p = 0; p < enabled.size(); ++p) {
            if (segment_id(enabled[p]) != *focused) continue;
            // The step starts from the focused segment, not from the chosen one. With enabled
            // segments {0, 2, 3} and focus on 2, ArrowRight moves p from 1 to 2 and picks index 3.
            if (const auto q = segment_key_step(ctx, p, enabled.size())) {
                const std::size_t index = enabled[*q];
                // With a single enabled segment the step lands on itself, so this can be false
                // although a key was handled.
                key_changed = index != chosen;
                chosen = index;
                // Focus follows the choice, so the next key press continues from the new segment.
                ctx_request_focus(ctx, segment_id(index));
            }
            break;
        }
    }

    // Only the painting is skipped off screen; the segments below still get their interaction and
    // accessibility report.
    if (ui.is_rect_visible(track)) {
        const Color32 fill = theme.dark ? mix_color(theme.background, theme.surface, 0.3f)
                                        : mix_color(theme.background, theme.surface, 0.45f);
        const Color32 border =
            theme.dark ? mix_color(theme.border, theme.muted, 0.16f) : mix_color(theme.border, theme.muted, 0.12f);
        const auto radius = gui::CornerRadius::same(m.track_radius);
        ui.painter().rect_filled(track, radius, fill);
        ui.painter().rect_stroke(track, radius, {1.0f, border}, gui::StrokeKind::Inside);
    }

    // Stretches or shrinks the segments in proportion to fill the track. Natural widths 60 and 90
    // give natural = 154; a 304 point track gives 300 / 150 = 2, so they become 120 and 180. With
    // no segments natural stays 4, and the test avoids dividing by zero.
    const float scale = natural > 4.0f ? (track.width() - 4.0f) / (natural - 4.0f) : 0.0f;
    float x = track.min.x + 2.0f;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const float w = widths[i] * scale;
        const gui::Rect rect{{x, track.min.y + 2.0f}, {x + w, track.max.y - 2.0f}};
        x += w;
        const gui::Id sid = segment_id(i);
        gui::Response r;
        if (s.enabled) {
            r = ui.interact(rect, sid, gui::Sense::click_and_focus());
        } else {
            // A disabled child region that takes no room in the layout.
            gui::Ui off(ui, gui::UiBuilder{.enabled = false});
            r = off.interact(rect, sid, gui::Sense::click_and_focus());
        }
        if (r.clicked()) {
            // A click may come from something other than the pointer, so both the hover state and
            // the primary button are checked. Other clicks keep or take focus even when
            // focus_on_click is off.
            const bool by_pointer = r.contains_pointer && ctx.input([](const gui::InputState& in) {
                return in.pointer.button_clicked(gui::PointerButton::Primary);
            });
            if (!options.focus_on_click && by_pointer) {
                ctx.surrender_focus(sid);
                // The response was taken before focus was given up, so the local copy is corrected
                // for the focus test and painting below.
                r.has_focus = false;
            } else if (!r.has_focus) {
                ctx_request_focus(ctx, sid);
            }
            // Clicking the segment that is already chosen does not count as a change.
            if (chosen != i) {
                chosen = i;
                r.mark_changed();
            }
            consume_activation_keys(ui, r);
        }
        if (shows_focus(ui, r)) ctx.set_focus_lock_filter(sid, {.horizontal_arrows = true});
        gui::a11y::report(ui, r, gui::Role::RadioButton, s.label, chosen == i);
        segmented_control_detail::paint_segment(
            ui, {track, rect, s.label, s.icon, chosen == i, gui::child_id(sid, "selection")}, theme, m, r);
        all = all.union_with(r);
    }
    // The key step ran before the segment responses existed, so its change is marked on the joined
    // one.
    if (key_changed) all.mark_changed();
    return all;
}

namespace segmented_control_detail {

void paint_segment(gui::Ui& ui, const PaintedSegment& seg, const Theme& theme, const SegmentedMetrics& metrics,
                   const gui::Response& response) {
    // Asked for before the visibility test, so the animation is still driven while the segment is
    // scrolled out of view. A segment that lost the choice keeps a fading face until s reaches 0.
    const float s = transition(Easing::EaseOutCubic, ui.ctx(), seg.selection_id, theme.reduced_motion, true, 0.16f,
                               seg.selected ? 1.0f : 0.0f)
                        .value;
    if (!ui.is_rect_visible(seg.rect)) return;
    const auto radius = gui::CornerRadius::same(metrics.segment_radius);
    if (s > 0.0f) {
        // Clipped to the track rather than the segment, so the shadow can spread past the segment
        // but not outside the control.
        gui::Painter hp = ui.painter().with_clip(gui::rect_intersect(ui.clip_rect(), seg.track));
        hp.multiply_opacity(std::min(1.0f, s));
        paint_shadow(hp, seg.rect, radius,
                     gui::Shadow{{0.0f, 1.0f},
                                 theme.dark ? 4.0f : 3.0f,
                                 0.0f,
                                 Color32{0, 0, 0, static_cast<std::uint8_t>(theme.dark ? 64 : 13)}});
        if (theme.dark) {
            const Color32 face = mix_color(theme.raised, theme.secondary, 0.65f);
            paint_gradient_round_rect(hp, seg.rect, radius, face, face);
            paint_top_highlight(hp, seg.rect, radius, white(18));
        } else {
            hp.rect_filled(seg.rect, radius, theme.raised);
            paint_top_highlight(hp, seg.rect, radius, white(80));
        }
    }
    gui::Painter p = ui.painter().with_clip(gui::rect_intersect(ui.clip_rect(), seg.rect));
    // Dims a segment that is disabled by itself; when the whole Ui is disabled this extra dimming
    // is skipped.
    if (!response.enabled && ui.enabled()) p.multiply_opacity(0.45f);
    const Color32 ink = seg.selected || !response.enabled ? theme.text : theme.muted;
    // The segment is 4 points lower than the control: Medium gives 28 - 4 = 24 and the 15 point
    // icon, Small gives 20 and the 13.5 point one.
    const float icon = seg.rect.height() > 21.0f ? 15.0f : 13.5f;
    const float block = seg.icon == kNoIcon ? 0.0f : icon + 6.0f;
    // Keeps 8 points free beside the content; the clamp stops a squeezed segment from asking for a
    // negative wrap width.
    const float wrap = std::max(0.0f, seg.rect.width() - block - 8.0f);
    const auto label = p.fonts()->layout_text(seg.label, {metrics.font_size, gui::FontFamily::proportional()}, wrap);
    const float content = block + label->width();
    // Icon and label are centred as one block. In a segment from 0 to 100 with a 21 point block
    // and a 39 point label, the icon starts at 20 and the label at 41.
    const float left = seg.rect.center().x - content * 0.5f;
    const float cy = seg.rect.center().y;
    if (seg.icon != kNoIcon) {
        paint_icon(seg.icon, p, {{left, cy - icon * 0.5f}, {left + icon, cy + icon * 0.5f}}, ink);
    }
    paint_galley(p, label, ink, {left + block, cy - label->height() * 0.5f});
    if (shows_focus(ui, response)) {
        const gui::Rect r = seg.rect;
        p.rect_stroke({{r.min.x + 0.75f, r.min.y + 0.75f}, {r.max.x - 0.75f, r.max.y - 0.75f}},
                      gui::CornerRadius::same(5), {1.5f, theme.accent}, gui::StrokeKind::Inside);
    }
}

}  // namespace segmented_control_detail

}  // namespace orrin::ulvar::kit
