/*
 * Draws an on/off switch with an optional text label and flips the caller's value when clicked.
 * The flip comes first, so the accessibility report and the animation target in the same pass
 * already use the new state. Knob and hover animations are kept in the context under ids derived
 * from the response's id.
 */
#include "orrin/ulvar/kit/components/toggle_switch.hpp"

#include <string>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace orrin::ulvar::kit {

gui::Response toggle_switch(gui::Ui& ui, const ToggleSwitch& toggle) {
    const Theme theme = theme_for_ui(ui);
    const ControlMetrics metrics = control_metrics(theme, toggle.size);
    const auto label =
        ui.painter().fonts()->layout_no_wrap(toggle.label, {metrics.font_size, gui::FontFamily::proportional()});
    const bool shown = toggle.show_label && !toggle.label.empty();
    // The text starts 43 from the left, so 49 leaves 6 free after it.
    const float width = shown ? label->width() + 49.0f : kToggleSwitchBareWidth;
    gui::Response r = ui.allocate_exact_size({width, metrics.height}, gui::Sense::click_and_focus());
    // The value is changed in place through the reference in toggle, and marking the response
    // tells the caller that it did.
    if (r.clicked()) {
        toggle.value = !toggle.value;
        r.mark_changed();
        consume_activation_keys(ui, r);
    }
    gui::a11y::report(ui, r, gui::Role::CheckBox, toggle.label, toggle.value);

    if (ui.is_rect_visible(r.rect)) {
        const float x0 = r.rect.min.x;
        const float cy = r.rect.center().y;
        const float k = transition(Easing::EaseOutCubic, ui.ctx(), part_id(r.id, "checked"), theme.reduced_motion, true,
                                   0.16f, toggle.value ? 1.0f : 0.0f)
                            .value;
        const float h = transition(Easing::EaseOutCubic, ui.ctx(), part_id(r.id, "hover"), theme.reduced_motion, true,
                                   0.1f, r.hovered ? 1.0f : 0.0f)
                            .value;
        const gui::Color32 off = mix_color(theme.surface, theme.border, theme.dark ? 0.72f : 0.85f);
        const gui::Rect track{{x0 + 3.0f, cy - 9.0f}, {x0 + 35.0f, cy + 9.0f}};
        gui::Painter& p = ui.painter();
        p.rect_filled(track, gui::CornerRadius::same(9), mix_color(off, theme.accent, k));
        p.rect_stroke(track, gui::CornerRadius::same(9), {1.0f, mix_color(theme.border, theme.accent, 0.85f * k)},
                      gui::StrokeKind::Inside);
        // At zero the ring would be fully transparent, so it is skipped.
        if (h > 0.0f) {
            p.rect_stroke(track.expanded(1.0f), gui::CornerRadius::same(10),
                          {1.0f, gui::linear_multiply(theme.accent, 0.35f * h)}, gui::StrokeKind::Outside);
        }
        // Slides the knob's centre from 12 to 26 as k goes from 0 to 1. With radius 7 that leaves
        // 2 between knob and track at either end, and k = 0.5 gives 19, the middle of the track.
        // These offsets must move together with the track's 3 and 35.
        const float cx = (x0 + 12.0f) * (1.0f - k) + (x0 + 26.0f) * k;
        const float radius = r.pointer_down_on ? 6.0f : 7.0f;
        p.circle({cx, cy + 0.5f}, radius, {0, 0, 0, 30}, {});
        p.circle({cx, cy}, radius, gui::Color32::rgb(255, 255, 255), {});
        if (shown) p.text({x0 + 43.0f, cy - label->height() / 2.0f}, label, theme.text);
        if (shows_focus(ui, r)) {
            p.rect_stroke(track.expanded(2.5f), gui::CornerRadius::same(11), {1.5f, theme.accent},
                          gui::StrokeKind::Outside);
        }
    }
    // Without visible text the label is offered as a tooltip instead.
    if (!toggle.show_label) gui::on_hover_text(ui, r, toggle.label);
    return r;
}

}  // namespace orrin::ulvar::kit
