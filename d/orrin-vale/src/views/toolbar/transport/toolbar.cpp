/*
 * Draws the transport toolbar: a framed sound header, the audio start and stop toggle and, on
 * narrow widths, a sound chooser. The toggle's dot, button text and click action derive from one
 * PlaybackSnapshot, and clicks are queued as actions instead of being carried out here. The
 * overload that takes AppState handles the shortcuts first and then draws from the view's
 * snapshot.
 */
#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

// Opening is tested first, so a snapshot with both flags set counts as Pending.
AudioToggle audio_toggle_phase(const service::PlaybackSnapshot& snapshot) noexcept {
    if (snapshot.audio_opening) return AudioToggle::Pending;
    return snapshot.audio_running ? AudioToggle::Running : AudioToggle::Stopped;
}

// Gives no line at all when the snapshot has no output statistics, so the tooltip drops it instead
// of showing zeros.
std::optional<std::string> output_buffer_line(const service::PlaybackSnapshot& snapshot) {
    if (!snapshot.output_stats) return std::nullopt;
    const auto& counters = snapshot.output_stats->counters;
    // Produced less consumed; a consumer ahead of the producer reads as empty.
    const std::uint64_t buffered = counters[0] > counters[1] ? counters[0] - counters[1] : 0;
    // A rate of 0 would divide by zero, so 1 stands in for it. At 48000 Hz, 480 buffered frames
    // read as 10.0 ms.
    const double rate = snapshot.sample_rate == 0 ? 1.0 : static_cast<double>(snapshot.sample_rate);
    const double ms = static_cast<double>(buffered) * 1000.0 / rate;
    return fmt::format("Output buffer {:.1f} ms · missed {} frames", ms, counters[2]);
}

// The status text is there in every phase; the figures follow once audio is running.
std::vector<std::string> audio_toggle_hover(gui::Context& ctx, const service::PlaybackSnapshot& snapshot) {
    std::vector<std::string> lines{snapshot.status_text};
    if (!snapshot.audio_running) return lines;
    lines.emplace_back(ui::app_key_text(ctx, "audio.running_help"));
    lines.push_back(fmt::format("{} Hz · {} / 8 voices", snapshot.sample_rate, snapshot.active_voices));
    // Missing engine figures fall back to a default-built value, and a missing second figure
    // prints as 0, so the line keeps its shape.
    const service::EngineFigures figures = snapshot.engine_figures.value_or(service::EngineFigures{});
    lines.push_back(fmt::format("Render block {} / {} µs", figures.first, figures.second.value_or(0)));
    if (auto buffer = output_buffer_line(snapshot)) lines.push_back(std::move(*buffer));
    return lines;
}

void audio_toggle_bar(gui::Ui& ui, const service::PlaybackSnapshot& snapshot, TransportOutput out) {
    gui::Context& ctx = ui.ctx();
    const AudioToggle phase = audio_toggle_phase(snapshot);
    // Stop is also offered while audio is opening, so a click in that phase sends StopAudio and
    // not a second StartAudio.
    const bool offers_stop = snapshot.audio_running || phase == AudioToggle::Pending;
    const ulvar::kit::Theme theme = ulvar::kit::theme_for_ui(ui);
    const gui::Color32 dot = phase == AudioToggle::Running   ? kAudioRunningDot
                             : phase == AudioToggle::Pending ? kAudioPendingDot
                                                             : theme.muted;
    // Declared outside the row because the button is made inside the lambda, while its response is
    // still needed below for the record, the tooltip and the click.
    gui::Response r;
    ui.horizontal([&](gui::Ui& row) {
        row.set_item_spacing({0.0f, 0.0f});
        const gui::Response dot_label = gui::label(row, "● ", {.size = 14.0f, .color = dot});
        const gui::Response button =
            gui::button(row, ui::app_key_text(ctx, offers_stop ? "audio.stop" : "audio.start"));
        r = button;
        out.elements.record("audio-toggle-dot", dot_label);
    });
    out.elements.record("audio-toggle", r);
    // The tooltip reads its text only while the toggle is hovered: the other
    // frames build none, so they allocate nothing.
    if (r.hovered) {
        std::string hover;
        for (const std::string& line : audio_toggle_hover(ctx, snapshot)) {
            // The break goes in before a line and not after it, so the tooltip doesn't end with an
            // empty line.
            if (!hover.empty()) hover += '\n';
            hover += line;
        }
        gui::on_hover_text(ui, r, hover);
    }
    if (!r.clicked()) return;
    if (offers_stop) {
        out.actions.emplace_back(actions::StopAudio{});
    } else {
        out.actions.emplace_back(actions::StartAudio{});
    }
}

void transport_toolbar(gui::Ui& ui, const service::PlaybackSnapshot& snapshot, const ToolbarContent& content,
                       TransportOutput out) {
    // Measured before the frame and the row take any space, so the two width limits apply to the
    // whole bar.
    const float available = ui.available_width();
    const bool compact = available < kToolbarCompactWidth;
    const ulvar::kit::Theme theme = ulvar::kit::theme_for_ui(ui);
    gui::Frame bar = gui::Frame::none();
    bar.inner_margin = gui::Margin{0.0f, 0.0f, 2.0f, 2.0f};
    const auto shown = bar.show(ui, [&](gui::Ui& inner) {
        inner.horizontal([&](gui::Ui& row) {
            row.set_item_spacing({8.0f, row.spacing().item_spacing.y});
            gui::Frame header = gui::Frame::none();
            header.inner_margin = gui::Margin{8.0f, 8.0f, 2.0f, 2.0f};
            header.corner_radius = gui::CornerRadius::same(7);
            header.fill = theme.raised;
            header.stroke =
                gui::Stroke{1.0f, content.unsaved ? gui::linear_multiply(theme.warning, 0.75f) : theme.border};
            header.show(row, [&](gui::Ui& h) {
                // Both content callbacks are tested before the call, so a caller may leave either
                // one unset.
                if (content.sound_header) content.sound_header(h);
            });
            audio_toggle_bar(row, snapshot, out);
            // The chooser appears below the compact width, and its flag tells it when the bar is
            // also below the short width.
            if (compact && content.choose_sound) content.choose_sound(row, available < kToolbarShortWidth);
        });
    });
    out.elements.record("transport-toolbar", shown.response);
}

void transport_toolbar(gui::Ui& ui, const FrameView& view, AppState& state, const ToolbarContent& content,
                       TransportOutput out) {
    // Shortcuts run before the bar is drawn, so their actions stand ahead of this frame's toolbar
    // click in the queue.
    settings_shortcut(ui, state);
    global_shortcuts(ui, view, state, out.actions);
    transport_toolbar(ui, view.snapshot, content, out);
}

}  // namespace orrin::vale::app
