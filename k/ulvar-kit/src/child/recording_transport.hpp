// A Transport without a server, for tests and the fuzz target: it hands out
// queued events and canned replies and records every request it is given.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "state.hpp"

namespace orrin::ulvar::kit::child {

// The meaning of a and b depends on the request: width and height for ConfigureWindow, the mask
// and 0 for ChangeWindowAttributes.
struct RecordedRequest {
    std::string name;
    std::uint32_t window = 0;
    std::uint32_t a = 0, b = 0;
    std::vector<std::uint8_t> data;
};

// Keysym = key code, its character and text the code's ASCII; no compose.
class AsciiKeyboard final : public Keyboard {
public:
    void update(std::uint32_t, std::uint32_t) override {}
    std::uint32_t keysym(std::uint8_t keycode) override { return keycode; }
    // The result 0 stands for no character, and keysym_text turns it into an empty string. Key
    // code 65 gives 'A', while 127 gives 0.
    char32_t keysym_character(std::uint32_t keysym) override { return keysym >= 0x20 && keysym < 0x7F ? keysym : 0; }
    std::string keysym_text(std::uint32_t keysym) override {
        return keysym_character(keysym) ? std::string(1, static_cast<char>(keysym)) : std::string();
    }
    std::string key_text(std::uint8_t keycode) override { return keysym_text(keycode); }
    bool has_compose() const override { return false; }
    ComposeStatus compose_feed(std::uint32_t) override { return ComposeStatus::Nothing; }
    std::string composed_text() override { return {}; }
    void compose_reset() override {}
};

// The public fields are the test's controls: fill the queues or set the focus before the call that
// reads them, then inspect requests. Focus and selection owner are remembered, so a later query
// sees what an earlier request set, but no events are generated in response.
class RecordingTransport final : public Transport {
public:
    std::deque<RawEvent> events;
    std::deque<PropertyReply> properties;  // an empty queue fails GetProperty
    std::uint32_t focus = 0;
    // One owner serves for all selections, because the selection atom is recorded but not
    // compared.
    std::uint32_t selection_owner = 0;
    std::uint32_t next_id = 0x400000;
    // Advances in configure_size alone, so it numbers the resizes and not the recorded requests.
    std::uint64_t next_sequence = 1;
    std::size_t max_polls = static_cast<std::size_t>(-1);
    bool keyboard_available = true;
    bool server_keyboard = false;  // the server's keymap through libxkbcommon (needs DISPLAY)
    std::vector<RecordedRequest> requests;
    std::size_t polls = 0;
    // Receives the number of requests when the transport goes (with its window).
    std::size_t* requests_at_end = nullptr;

    RecordingTransport() = default;
    RecordingTransport(const RecordingTransport&) = delete;
    RecordingTransport& operator=(const RecordingTransport&) = delete;
    ~RecordingTransport() override {
        // A window owns its transport, so requests can't be read once the window is gone. The
        // pointer must stay valid until then.
        if (requests_at_end) *requests_at_end = requests.size();
    }

    Result<std::optional<RawEvent>, E> poll_event() override {
        // Empty polls count too: draining three queued events until nothing is left makes this 4.
        ++polls;
        if (events.empty()) return std::optional<RawEvent>{};
        RawEvent e = events.front();
        events.pop_front();
        return std::optional<RawEvent>{e};
    }
    // Flushing leaves no record, so a test can't tell from requests when it happened.
    Status<E> flush() override { return {}; }
    int file_descriptor() const override { return -1; }
    void send_event(std::uint32_t destination, const std::array<std::uint8_t, 32>& event) override {
        record("SendEvent", destination, 0, 0, {event.begin(), event.end()});
    }
    // Recorded under the same name as send_event, so the two can't be told apart afterwards.
    void send_event_reported(std::uint32_t destination, const std::array<std::uint8_t, 32>& event) override {
        record("SendEvent", destination, 0, 0, {event.begin(), event.end()});
    }
    std::optional<std::uint16_t> query_pointer_mask(std::uint32_t window) override {
        record("QueryPointer", window);
        // The same answer the X connection gives when its query brings no reply.
        return std::nullopt;
    }
    Result<std::uint64_t, E> configure_size(std::uint32_t window, std::uint32_t width, std::uint32_t height) override {
        record("ConfigureWindow", window, width, height);
        return next_sequence++;
    }
    Status<E> change_event_mask(std::uint32_t window, std::uint32_t mask) override {
        record("ChangeWindowAttributes", window, mask);
        return {};
    }
    Result<std::uint32_t, E> get_input_focus() override {
        record("GetInputFocus");
        return focus;
    }
    Result<TreeReply, E> query_tree(std::uint32_t window) override {
        record("QueryTree", window);
        // The root is the id recorded_window stores, and each parent is the queried id plus one. A
        // walk from 0x100001 meets 0x100002, then 0x100003, so a test can place the focus at a
        // chosen depth.
        return TreeReply{1, window + 1};
    }
    Status<E> set_input_focus_awaited(std::uint32_t window, std::uint32_t time) override {
        record("SetInputFocus", window, time);
        // Takes effect at once, so the next get_input_focus reports this window.
        focus = window;
        return {};
    }
    void set_input_focus(std::uint32_t window, std::uint32_t time) override {
        record("SetInputFocus", window, time);
        focus = window;
    }
    Status<E> put_image(std::uint32_t window, std::uint32_t, const Strip& strip, std::uint8_t depth,
                        std::span<const std::uint8_t> data) override {
        // The gc, the depth and the strip's position are not kept. The pixels are copied, since
        // the span belongs to the caller.
        record("PutImage", window, strip.width, strip.height, {data.begin(), data.end()});
        (void)depth;
        return {};
    }
    Result<std::uint32_t, E> intern_atom(std::string_view name) override {
        record("InternAtom", 0, 0, 0, {name.begin(), name.end()});
        // The request is recorded first, so the atom depends on how many came before: 101 when it
        // is the first request, 105 when it is the fifth. Interning one name twice gives two
        // different atoms.
        return static_cast<std::uint32_t>(100 + requests.size());
    }
    Status<E> set_selection_owner(std::uint32_t owner, std::uint32_t selection) override {
        record("SetSelectionOwner", owner, selection);
        selection_owner = owner;
        return {};
    }
    Result<std::uint32_t, E> get_selection_owner(std::uint32_t selection) override {
        record("GetSelectionOwner", 0, selection);
        return selection_owner;
    }
    void change_property(std::uint32_t window, std::uint32_t property, std::uint32_t type, std::uint8_t,
                         std::span<const std::uint8_t> data) override {
        record("ChangeProperty", window, property, type, {data.begin(), data.end()});
    }
    Result<std::uint32_t, E> create_input_only(std::uint32_t parent) override {
        record("CreateWindow", parent);
        return next_id++;
    }
    Status<E> convert_selection(std::uint32_t requestor, std::uint32_t, std::uint32_t target, std::uint32_t) override {
        record("ConvertSelection", requestor, target);
        return {};
    }
    Result<PropertyReply, E> get_property(std::uint32_t window, std::uint32_t property) override {
        record("GetProperty", window, property);
        if (properties.empty()) return fail(E::protocol("no reply"));
        // Replies leave in the order they were queued, whichever window and property are asked
        // for.
        PropertyReply p = std::move(properties.front());
        properties.pop_front();
        return p;
    }
    void destroy_window(std::uint32_t window) override { record("DestroyWindow", window); }
    void free_gc(std::uint32_t gc) override { record("FreeGC", gc); }
    Result<std::unique_ptr<Keyboard>, E> open_keyboard() override {
        // Tested first, so an unavailable keyboard wins even when server_keyboard is set.
        if (!keyboard_available) return fail(E::protocol(std::string(kKeymapUnavailable)));
        if (server_keyboard) return open_xkb_keyboard();
        return std::unique_ptr<Keyboard>(std::make_unique<AsciiKeyboard>());
    }

    std::size_t count(std::string_view name) const {
        std::size_t n = 0;
        for (const auto& r : requests) n += r.name == name;
        return n;
    }

private:
    void record(std::string name, std::uint32_t window = 0, std::uint32_t a = 0, std::uint32_t b = 0,
                std::vector<std::uint8_t> data = {}) {
        requests.push_back({std::move(name), window, a, b, std::move(data)});
    }
};

// A window on a recording transport: window 0x200001 in parent 0x100001, its
// atoms as the transport numbers them.
inline ChildWindow recorded_window(std::unique_ptr<RecordingTransport> transport, std::uint32_t width,
                                   std::uint32_t height, std::size_t max_request_bytes = 262140) {
    // Fills the state by hand in place of create, without its dimension check and with the pixel
    // layout left at its default. The calling thread becomes the owner thread.
    auto s = std::make_unique<ChildWindow::State>();
    s->connection = std::move(transport);
    s->width = width;
    s->height = height;
    s->zero_size = width == 0 || height == 0;
    s->max_request_bytes = max_request_bytes;
    s->window = 0x200001;
    s->parent = 0x100001;
    s->gc = 0x200002;
    // Lies below 101, the lowest atom intern_atom hands out, so the two can't collide.
    s->xembed_atom = 90;
    s->root = 1;
    return ChildWindow(std::move(s));
}

}  // namespace orrin::ulvar::kit::child
