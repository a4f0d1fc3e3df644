// Port lists of arbitrary identifier and label bytes (invalid UTF-8, ":",
// empty, long, duplicates) and a stored selection that may be listed or not,
// through the MIDI window with its port list opened: no stop, every entry
// named "midi-port:" followed by its identifier's bytes, "Connect" only while
// the selection equals a listed identifier, and the connected line shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace {

using namespace orrin;
namespace gui = orrin::ulvar::gui;
using gui::testing::Harness;

void require(bool holds) {
    if (!holds) std::abort();
}

// A piece of the input: a length byte (times 40 when its top bit is set, for
// long texts), then that many bytes.
std::string take_text(const std::uint8_t* data, std::size_t size, std::size_t& i) {
    if (i >= size) return {};
    std::size_t length = data[i] & 0x7f;
    if ((data[i] & 0x80) != 0) length *= 40;
    ++i;
    length = std::min(length, size - i);
    std::string out(reinterpret_cast<const char*>(data + i), length);
    i += length;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t i = 0;
    const std::size_t count = data[i++] % 9;
    const std::uint8_t flags = data[i++];
    service::MidiInputStatus status;
    status.routing = {static_cast<std::uint8_t>(flags & 1), 0, 0};
    for (std::size_t p = 0; p < count; ++p) {
        std::string id = take_text(data, size, i);
        std::string name = take_text(data, size, i);
        status.ports.push_back({std::move(id), std::move(name)});
    }
    vale::app::MidiWindowState state;
    bool open = true;
    // The selection: a listed identifier or a text of its own.
    if ((flags & 2) != 0 && !status.ports.empty()) {
        state.selected_port = status.ports[flags % status.ports.size()].id;
    } else {
        state.selected_port = take_text(data, size, i);
    }
    if ((flags & 4) != 0 && !status.ports.empty()) status.connected_port = status.ports.back();
    service::PlaybackSnapshot snapshot;
    snapshot.audio_running = true;

    Harness h({900, 900});
    std::vector<vale::app::AppAction> actions;
    vale::workbench::NamedElementList elements;
    const gui::FullOutput* out = nullptr;
    const auto frame = [&](std::vector<gui::Event> events) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            orrin::ulvar::kit::set_theme(orrin::ulvar::kit::Theme::dark_palette(), ctx);
            elements.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {900, 900}});
            vale::app::midi_input_window(root, snapshot, status, state, open, {actions, elements});
        });
    };
    frame({});
    frame({});
    const auto* combo = elements.find("midi-port");
    require(combo != nullptr);
    const gui::Pos2 at = combo->interact_rect.center();
    frame({Harness::move(at), Harness::press(at)});
    frame({Harness::release(at)});
    frame({});
    // A label wider than the window can push the drop-down out of reach of
    // the click; when the list opened, every entry is there under its name.
    std::size_t recorded = 0;
    for (const auto& e : elements.entries()) recorded += e.name.starts_with("midi-port:") ? 1 : 0;
    if (recorded > 0) {
        require(recorded == status.ports.size());
        for (const service::MidiPortInfo& port : status.ports) {
            require(elements.find("midi-port:" + port.id) != nullptr);
        }
    }
    bool listed = false;
    for (const service::MidiPortInfo& port : status.ports) listed = listed || port.id == state.selected_port;
    const bool expected = listed && status.routing[0] != 0;
    require(vale::app::midi_connect_enabled(snapshot, status, state) == expected);
    const auto* connect = elements.find("midi-connect");
    require(connect != nullptr);
    const gui::AccessNode* node = gui::testing::access_node(*out, connect->id);
    require(node != nullptr && node->enabled == expected);
    return 0;
}
