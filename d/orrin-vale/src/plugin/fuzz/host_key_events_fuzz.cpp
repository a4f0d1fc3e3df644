// Host key events from arbitrary bytes, 7 a record (UTF-16 unit, key code,
// modifier bits, pressed or released), into the editor view's onKeyDown and
// onKeyUp on a frame surface, with up to four ticks in between, and the same records
// through the key mapping alone. Every call answers true or false, the view's
// queue stays within its limit, each key gives at most three events and every
// text event is one non-empty, valid UTF-8 character, whatever the surrogates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <variant>
#include <vector>

#include "host_fixtures.hpp"
#include "orrin/base/utf8.hpp"

namespace {

using namespace orrin::plugin;
namespace gui = orrin::ulvar::gui;
namespace host = testing::host;

void present_frame(void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {}
void set_cursor_code(void*, std::uint8_t) {}
std::uint32_t no_events(void*, void*, std::uint32_t) { return 0; }

void require(bool holds) {
    if (!holds) std::abort();
}

void check_texts(const std::vector<gui::Event>& events) {
    for (const gui::Event& e : events) {
        const auto* text = std::get_if<gui::event::Text>(&e);
        if (text == nullptr) continue;
        require(!text->text.empty() && text->text.size() <= 4 && orrin::valid_utf8(text->text));
    }
}

struct Record {
    char16_t unit;
    std::int16_t code;
    std::int16_t modifiers;
    bool pressed;
};

Record record_at(const std::uint8_t* p) {
    return {static_cast<char16_t>(p[0] | p[1] << 8), static_cast<std::int16_t>(p[2] | p[3] << 8),
            static_cast<std::int16_t>(p[4] | p[5] << 8), (p[6] & 1) != 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kRecord = 7;
    const std::size_t records = std::min<std::size_t>(size / kRecord, 256);

    // The mapping alone, one surrogate state across the records.
    view::Surrogates surrogates;
    for (std::size_t i = 0; i < records; ++i) {
        const Record r = record_at(data + i * kRecord);
        if (view::is_paste_request(r.unit, r.code, r.modifiers, r.pressed)) continue;
        std::vector<gui::Event> events;
        view::map_key(r.unit, r.code, r.modifiers, r.pressed, surrogates, events);
        require(events.size() <= 3);
        check_texts(events);
    }

    // The view as a host drives it.
    int surface = 0;
    view::FrameSurfaceDescriptor d{};
    d.version = 1;
    d.size = 48;
    d.context = &surface;
    d.reserved = &surface;
    d.present = &present_frame;
    d.read_events = &no_events;
    d.set_cursor = &set_cursor_code;
    fuzz::SurfaceView surface_view(d);
    host::IPlugView* v = surface_view.view;
    require(surface_view.attached == host::kResultOk);
    auto shared = surface_view.shared();
    int ticks = 0;
    for (std::size_t i = 0; i < records; ++i) {
        const Record r = record_at(data + i * kRecord);
        const host::tresult answer =
            r.pressed ? v->onKeyDown(r.unit, r.code, r.modifiers) : v->onKeyUp(r.unit, r.code, r.modifiers);
        require(answer == host::kResultOk || answer == host::kResultFalse);
        const auto probed = view::probe(*shared);
        require(probed.has_value() && probed->pending.size() <= view::kEventLimit);
        check_texts(probed->pending);
        // A tick draws a whole frame: a few an input.
        if ((data[i * kRecord + 6] & 2) != 0 && ticks < 4) {
            view::run_tick(shared, probed->generation);
            ++ticks;
        }
    }
    return 0;
}
