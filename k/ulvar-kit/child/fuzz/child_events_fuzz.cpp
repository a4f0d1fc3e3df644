// Arbitrary X event records through the child window's event translation
// and selection handler, on a transport that records requests. Each record
// is one control byte and 32 event bytes; the control byte may aim the event
// at the window or the paste's requestor and queue a property reply built
// from the event bytes. Never a crash, at most 512 X events taken a poll, and
// a finished paste is valid UTF-8 of at most 65,536 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"
#include "recording_transport.hpp"

namespace child = orrin::ulvar::kit::child;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t setup = data[0];
    ++data;
    --size;
    auto transport = std::make_unique<child::RecordingTransport>();
    child::RecordingTransport& t = *transport;
    auto w = child::recorded_window(std::move(transport), 64 + (setup & 0x0F), 48, (setup & 0x10) ? 60 : 262140);
    if (setup & 0x20) (void)w.copy_text("café");
    if (setup & 0x40) (void)w.request_paste();
    if (setup & 0x80) (void)w.set_keyboard_input(false);
    const std::uint32_t requestor =
        w.state().clipboard && w.state().clipboard->transfer ? w.state().clipboard->transfer->requestor : 0;
    for (; size >= 33; data += 33, size -= 33) {
        const std::uint8_t control = data[0];
        child::RawEvent e;
        std::memcpy(e.bytes.data(), data + 1, 32);
        e.full_sequence = control & 0x03;
        const std::uint32_t target = (control & 0x08) ? requestor : w.window_id();
        if (control & 0x04) std::memcpy(e.bytes.data() + 4, &target, 4);
        if (control & 0x10) std::memcpy(e.bytes.data() + 8, &target, 4);
        if (control & 0x20) {
            child::PropertyReply p;
            std::memcpy(&p.type, data + 1, 4);
            p.format = (control & 0x40) ? 32 : 8;
            p.bytes_after = data[5] == 0xFF ? 1 : 0;
            const std::size_t repeat = (control & 0x80) ? 2049 : 1;
            for (std::size_t i = 0; i < repeat; ++i) p.value.insert(p.value.end(), data + 1, data + 33);
            t.properties.push_back(std::move(p));
        }
        t.events.push_back(e);
        if (control == 0xFF || size < 66) {
            const std::size_t before = t.polls;
            const auto polled = w.poll_input(1.0f + static_cast<float>(control & 3));
            orrin::check(t.polls - before <= 512, "more than 512 events in one poll");
            if (!polled && polled.error().kind() == child::ChildWindowError::Kind::Destroyed) break;
            (void)w.sync_focus((control & 1) != 0);
            if (auto pasted = w.take_paste(); pasted && pasted->has_value()) {
                orrin::check(orrin::valid_utf8(**pasted), "pasted text is not UTF-8");
                orrin::check((*pasted)->size() <= 65536, "pasted text past the limit");
            }
        }
    }
    return 0;
}
