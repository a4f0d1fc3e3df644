/*
 * Draws the MIDI input window in immediate mode: each call lays out the widgets from the playback
 * snapshot and MIDI status, writes edits into MidiWindowState, and queues requests as actions
 * instead of carrying them out. The routing being edited lives in the window state, while the
 * routing in force is read from the status, so an edit counts for connecting only once the status
 * reports it. Routing can be edited only while audio is neither running nor opening, whereas
 * connecting needs audio running. Widgets are also recorded under fixed names in the element list.
 */
#include <algorithm>

#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

constexpr float kMidiWindowWidth = 440.0f;

// A whole-number field over a byte, clamped to its range.
gui::Response byte_field(gui::Ui& ui, std::string_view name, std::uint8_t& value, double minimum, double maximum,
                         workbench::NamedElementList& elements) {
    double v = value;
    const gui::Response r = gui::DragValue(v)
                                .id(gui::id_of("midi-field", name))
                                .speed(0.25)
                                .range(minimum, maximum)
                                .max_decimals(0)
                                .show(ui);
    elements.record(name, r);
    value = static_cast<std::uint8_t>(std::clamp(std::round(v), minimum, maximum));
    return r;
}

// The mode is both the value stored in the state and the index into kIds, so it must be 0, 1 or 2.
// A further mode needs an entry there and a case in edited_midi_routing, whose default branch
// would otherwise treat it as mode 2.
void selectable_mode(gui::Ui& ui, MidiWindowState& state, std::uint8_t mode, std::string_view english,
                     workbench::NamedElementList& elements) {
    static constexpr std::string_view kIds[]{"midi-mode:0", "midi-mode:1", "midi-mode:2"};
    const gui::Response r = gui::selectable(ui, state.mode == mode, ui::app_text(ui.ctx(), english));
    elements.record(kIds[mode], r);
    if (r.clicked()) state.mode = mode;
}

}  // namespace

// Packs the edit state into the three-part routing: mode first, then two values whose meaning
// depends on the mode. Values belonging to the other modes are left out, so leftover zone sizes
// never reach a single-channel routing.
service::MidiRouting edited_midi_routing(const MidiWindowState& state) noexcept {
    switch (state.mode) {
        case 0: return {0, 0, 0};
        // The field counts channels from 1 and the routing from 0, so channel 10 becomes {1, 9,
        // 0}. A channel of 0, possible before the field has been shown, maps to 0 instead of
        // wrapping to 255.
        case 1: return {1, static_cast<std::uint8_t>(state.channel == 0 ? 0 : state.channel - 1), 0};
        default: return {2, state.lower, state.upper};
    }
}

// Prints the stored numbers as they are, so {1, 9, 0} reads "Channel(9)" although the edit field
// shows 10 for it. The doubled braces in the last format are literal braces in the output.
std::string midi_routing_text(const service::MidiRouting& routing) {
    switch (routing[0]) {
        case 0: return "Disabled";
        case 1: return fmt::format("Channel({})", routing[1]);
        default: return fmt::format("Mpe {{ lower: {}, upper: {} }}", routing[1], routing[2]);
    }
}

// The result points into status.ports, so it is valid only as long as that list is neither changed
// nor destroyed. An id that is not listed, such as that of a port that has gone since it was
// chosen, gives null.
const service::MidiPortInfo* listed_port(const service::MidiInputStatus& status, std::string_view id) noexcept {
    const auto found = std::ranges::find_if(status.ports, [&](const service::MidiPortInfo& p) { return p.id == id; });
    return found == status.ports.end() ? nullptr : &*found;
}

// Looks at the applied routing in the status, not at the mode being edited, so choosing a mode
// without applying it does not enable Connect. An existing connection does not disable it either.
bool midi_connect_enabled(const service::PlaybackSnapshot& snapshot, const service::MidiInputStatus& status,
                          const MidiWindowState& state) noexcept {
    return snapshot.audio_running && !snapshot.performance_replay && status.routing[0] != 0 && !status.ports.empty() &&
           listed_port(status, state.selected_port) != nullptr;
}

void midi_routing_apply(gui::Ui& ui, MidiWindowState& state, TransportOutput out) {
    gui::Context& ctx = ui.ctx();
    ui.horizontal([&](gui::Ui& row) {
        selectable_mode(row, state, 0, "Disabled", out.elements);
        selectable_mode(row, state, 1, "Single channel", out.elements);
        selectable_mode(row, state, 2, "MPE", out.elements);
    });
    if (state.mode == 1) {
        ui.horizontal([&](gui::Ui& row) {
            gui::label(row, ui::app_text(ctx, "Channel"));
            byte_field(row, "midi-channel", state.channel, 1, 16, out.elements);
        });
        gui::label(ui, ui::app_text(ctx, "Global wheel, pressure, CC74 and pedal; bend ±2 semitones."));
    } else if (state.mode == 2) {
        ui.horizontal([&](gui::Ui& row) {
            gui::label(row, ui::app_text(ctx, "Lower members"));
            byte_field(row, "midi-lower", state.lower, 0, 15, out.elements);
            gui::label(row, ui::app_text(ctx, "Upper members"));
            byte_field(row, "midi-upper", state.upper, 0, 15, out.elements);
        });
        gui::label(ui, ui::app_text(ctx,
                                    "Both 0: wait for device configuration. Two active zones: at most 14 members "
                                    "total. Manager bend ±2, member bend ±48; device RPN can change ranges."));
    }
    // Built after the mode buttons and fields have run, so validation and the button below see
    // this frame's edits and not those of the frame before.
    const service::MidiRouting routing = edited_midi_routing(state);
    const auto checked = service::validate_midi_routing(routing);
    if (!checked) {
        const gui::Response refusal = gui::label(ui, checked.error(), {.color = kLightRed});
        out.elements.record("midi-routing-error", refusal);
    }
    // The button is created inside the callback, so its response is carried out through this
    // variable to be recorded and tested afterwards.
    gui::Response apply;
    ui.add_enabled_ui(checked.has_value(),
                      [&](gui::Ui& in) { apply = gui::button(in, ui::app_text(ctx, "Apply routing")); });
    out.elements.record("midi-apply", apply);
    // The click is honoured only together with a valid routing, so the queued action never carries
    // one that validation refused.
    if (apply.clicked() && checked) out.actions.emplace_back(actions::ApplyMidiRouting{routing});
}

void midi_port_panel(gui::Ui& ui, const service::PlaybackSnapshot& snapshot, const service::MidiInputStatus& status,
                     MidiWindowState& state, TransportOutput out) {
    gui::Context& ctx = ui.ctx();
    gui::label(ui, ui::app_text(ctx, "Stop audio to change routing. Apply, start audio, then Connect."));
    const bool routing_locked = snapshot.audio_running || snapshot.audio_opening;
    // Opening counts as locked as well as running, which keeps the routing from being edited while
    // a session is starting.
    ui.add_enabled_ui(!routing_locked, [&](gui::Ui& group) { midi_routing_apply(group, state, out); });
    gui::separator(ui);
    gui::label(ui, fmt::format("{}{}", ui::app_text(ctx, "Applied: "), midi_routing_text(status.routing)));
    const gui::Response refresh = gui::button(ui, ui::app_text(ctx, "Refresh ports"));
    out.elements.record("midi-refresh", refresh);
    if (refresh.clicked()) out.actions.emplace_back(actions::MidiPortRequest{service::midi_request::Refresh{}});

    // Looked up once, before the list is drawn. A choice made in the list below changes
    // state.selected_port but not this pointer, so the closed box shows the new name from the next
    // frame.
    const service::MidiPortInfo* selected = listed_port(status, state.selected_port);
    const std::string_view closed =
        selected != nullptr ? std::string_view{selected->name} : ui::app_text(ctx, "Choose a MIDI port");
    const gui::Response combo = gui::combo_box(
        ui, gui::ComboBoxOptions{.id = gui::id_of("midi-port"), .label = "MIDI port", .selected_text = closed},
        [&](gui::ComboList& list) {
            bool first = true;
            for (const service::MidiPortInfo& port : status.ports) {
                // The list's used rectangle grows by each entry's row.
                const gui::Rect before = list.ui().min_rect();
                // Comparing addresses works because the loop visits the entries of status.ports by
                // reference and selected points into the same list.
                const bool chosen = list.entry(port.name, &port == selected);
                const gui::Rect after = list.ui().min_rect();
                // A row reaches from the bottom of the previous content to the new bottom, so the
                // gap between entries belongs to the lower one. With the content ending at 40
                // before and 62 after, the row spans 40 to 62. The first entry has nothing above
                // it and starts at the top of the content.
                const gui::Rect row{{after.min.x, first ? after.min.y : before.max.y}, after.max};
                std::string name = "midi-port:";
                name += port.id;
                out.elements.record_rect(name, gui::child_id(gui::id_of("midi-port"), port.id), row);
                first = false;
                if (chosen) state.selected_port = port.id;
            }
        });
    out.elements.record("midi-port", combo);

    ui.horizontal([&](gui::Ui& row) {
        gui::Response connect;
        row.add_enabled_ui(midi_connect_enabled(snapshot, status, state),
                           [&](gui::Ui& in) { connect = gui::button(in, ui::app_text(ctx, "Connect")); });
        out.elements.record("midi-connect", connect);
        // Evaluated after the combo box, so a port picked earlier in this same frame is the one
        // tested and sent.
        if (connect.clicked() && midi_connect_enabled(snapshot, status, state)) {
            out.actions.emplace_back(actions::MidiPortRequest{service::midi_request::Connect{state.selected_port}});
        }
        gui::Response disconnect;
        row.add_enabled_ui(status.connected_port.has_value(),
                           [&](gui::Ui& in) { disconnect = gui::button(in, ui::app_text(ctx, "Disconnect")); });
        out.elements.record("midi-disconnect", disconnect);
        if (disconnect.clicked() && status.connected_port) {
            out.actions.emplace_back(actions::MidiPortRequest{service::midi_request::Disconnect{}});
        }
    });
    if (status.connected_port) {
        gui::label(ui, fmt::format("{}{}", ui::app_text(ctx, "Connected: "), status.connected_port->name));
    }
    // Tests whether a delay is present, not its size: a reported 0 still shows as 0.000 ms, and
    // 1500 microseconds show as 1.500 ms.
    if (status.delivery_delay_us) {
        const double ms = static_cast<double>(*status.delivery_delay_us) / 1000.0;
        gui::label(ui, fmt::format("{}{:.3f} ms", ui::app_text(ctx, "MIDI scheduling delay: "), ms));
    }
    if (status.releasing) gui::label(ui, ui::app_text(ctx, "Releasing previous input before reconnection"));
    if (!status.status_text.empty()) gui::label(ui, status.status_text);
    gui::label(ui, ui::app_text(ctx,
                                "Computer keyboard and both MPE zones share eight voices. Window focus loss "
                                "releases only computer keys. Panic disconnects MIDI. Packet timestamps retain "
                                "their connection timing; audible latency also includes device and DSP delay."));
}

void midi_input_window(gui::Ui& ui, const service::PlaybackSnapshot& snapshot, const service::MidiInputStatus& status,
                       MidiWindowState& state, bool& open, TransportOutput out) {
    if (!open) return;
    gui::Context& ctx = ui.ctx();
    // The window receives the caller's own flag, so closing it takes effect there and the early
    // return above skips the next call. The size is a default and not a fixed one.
    const auto shown = gui::Window(gui::id_of("midi-input-window"), ui::app_key_text(ctx, "midi.title"))
                           .default_size({kMidiWindowWidth, 420.0f})
                           .open(&open)
                           .show(ctx, [&](gui::Ui& inner) { midi_port_panel(inner, snapshot, status, state, out); });
    if (shown) out.elements.record("midi-input-window", shown->response);
}

}  // namespace orrin::vale::app
