// The child window's state and the two seams it works through: the X
// connection (Transport: libxcb in x11.cpp, a recorder in tests and the fuzz
// target) and the keyboard (libxkbcommon in keyboard.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/kit/child/error.hpp"
#include "orrin/ulvar/kit/child/frame.hpp"
#include "orrin/ulvar/kit/child/window.hpp"

namespace orrin::ulvar::kit::child {

using E = ChildWindowError;

// One X event as it came off the wire, with its full sequence number.
struct RawEvent {
    std::array<std::uint8_t, 32> bytes{};
    std::uint32_t full_sequence = 0;
};

struct PropertyReply {
    std::uint32_t type = 0;
    std::uint8_t format = 0;
    std::uint32_t bytes_after = 0;
    std::vector<std::uint8_t> value;
};

struct TreeReply {
    std::uint32_t root = 0;
    std::uint32_t parent = 0;
};

enum class ComposeStatus : std::uint8_t { Nothing, Composing, Composed, Cancelled };

// The keymap, key state and compose state of the core keyboard.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Depressed modifiers and the group, before a key is looked up.
    virtual void update(std::uint32_t depressed, std::uint32_t group) = 0;
    virtual std::uint32_t keysym(std::uint8_t keycode) = 0;
    virtual char32_t keysym_character(std::uint32_t keysym) = 0;
    virtual std::string keysym_text(std::uint32_t keysym) = 0;
    virtual std::string key_text(std::uint8_t keycode) = 0;
    virtual bool has_compose() const = 0;
    virtual ComposeStatus compose_feed(std::uint32_t keysym) = 0;
    virtual std::string composed_text() = 0;
    virtual void compose_reset() = 0;
};

inline constexpr std::string_view kKeymapUnavailable = "X11 keyboard keymap is unavailable";

class Transport {
public:
    virtual ~Transport() = default;
    virtual Result<std::optional<RawEvent>, E> poll_event() = 0;
    virtual Status<E> flush() = 0;
    virtual int file_descriptor() const = 0;
    // SendEvent (propagate false, empty mask) whose error is dropped.
    virtual void send_event(std::uint32_t destination, const std::array<std::uint8_t, 32>& event) = 0;
    // SendEvent whose error arrives as an event.
    virtual void send_event_reported(std::uint32_t destination, const std::array<std::uint8_t, 32>& event) = 0;
    virtual std::optional<std::uint16_t> query_pointer_mask(std::uint32_t window) = 0;
    // Awaited; the request's sequence number.
    virtual Result<std::uint64_t, E> configure_size(std::uint32_t window, std::uint32_t width,
                                                    std::uint32_t height) = 0;
    virtual Status<E> change_event_mask(std::uint32_t window, std::uint32_t mask) = 0;
    virtual Result<std::uint32_t, E> get_input_focus() = 0;
    virtual Result<TreeReply, E> query_tree(std::uint32_t window) = 0;
    virtual Status<E> set_input_focus_awaited(std::uint32_t window, std::uint32_t time) = 0;
    virtual void set_input_focus(std::uint32_t window, std::uint32_t time) = 0;
    // ZPixmap, left pad 0; the error is dropped.
    virtual Status<E> put_image(std::uint32_t window, std::uint32_t gc, const Strip& strip, std::uint8_t depth,
                                std::span<const std::uint8_t> data) = 0;
    virtual Result<std::uint32_t, E> intern_atom(std::string_view name) = 0;
    virtual Status<E> set_selection_owner(std::uint32_t owner, std::uint32_t selection) = 0;
    virtual Result<std::uint32_t, E> get_selection_owner(std::uint32_t selection) = 0;
    virtual void change_property(std::uint32_t window, std::uint32_t property, std::uint32_t type, std::uint8_t format,
                                 std::span<const std::uint8_t> data) = 0;
    virtual Result<std::uint32_t, E> create_input_only(std::uint32_t parent) = 0;
    virtual Status<E> convert_selection(std::uint32_t requestor, std::uint32_t selection, std::uint32_t target,
                                        std::uint32_t property) = 0;
    // Delete true, any type, offset 0, 16384 units.
    virtual Result<PropertyReply, E> get_property(std::uint32_t window, std::uint32_t property) = 0;
    virtual void destroy_window(std::uint32_t window) = 0;
    virtual void free_gc(std::uint32_t gc) = 0;
    virtual Result<std::unique_ptr<Keyboard>, E> open_keyboard() = 0;
};

inline constexpr std::size_t kMaxPasteBytes = 65536;
inline constexpr auto kPasteDeadline = std::chrono::seconds(2);

struct ClipboardTransfer {
    std::string received;
    std::chrono::steady_clock::time_point deadline;
    std::uint32_t requestor = 0;
    std::uint32_t target = 0;
    bool incremental = false;
};

struct ChildClipboard {
    std::optional<Result<std::string, E>> result;
    std::optional<std::string> owned_text;
    std::optional<ClipboardTransfer> transfer;
    std::size_t max_text_bytes = 0;
    std::uint32_t clipboard = 0, utf8_string = 0, targets = 0, incr = 0, property = 0;
};

struct KeyboardState {
    std::unique_ptr<Keyboard> keyboard;
    std::array<std::optional<gui::Key>, 256> held{};
};

struct PointerInput {
    std::int16_t x = 0, y = 0;
    std::uint16_t mask = 0;
    std::array<bool, gui::kPointerButtons> pressed{};
    bool focused = false;
    bool modal = false;
};

// Counts of the last present, for the benchmarks.
struct PresentStats {
    std::size_t requests = 0;
    std::size_t bytes_copied = 0;
};

struct ChildWindow::State {
    std::optional<ChildClipboard> clipboard;
    std::unique_ptr<Transport> connection;
    std::vector<std::uint32_t> staging;
    PixelLayout layout;
    bool focus_requested = false;
    std::uint32_t focus_request_time = 0;
    bool focus_taken = false;
    std::uint32_t previous_focus = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<KeyboardState> keyboard;
    std::thread::id owner_thread = std::this_thread::get_id();
    std::uint32_t width = 0, height = 0;
    std::uint64_t last_configure_sequence = 0;
    std::size_t max_request_bytes = 0;
    std::uint32_t window = 0, parent = 0, gc = 0, xembed_atom = 0;
    std::uint32_t root = 0;
    PointerInput input;
    bool zero_size = false;
    bool destroyed = false;
    bool keyboard_enabled = true;
    bool repaint_needed = true;
    PresentStats stats;
};

// The event record of type T in a raw event.
template <class T>
T event_as(const RawEvent& e) {
    static_assert(sizeof(T) <= 32);
    T t;
    std::memcpy(&t, e.bytes.data(), sizeof t);
    return t;
}

// Creates the keyboard state when absent.
Status<E> ensure_keyboard(ChildWindow::State& s);

// The window's event mask, with or without key events.
std::uint32_t event_mask(bool keys) noexcept;

// Thread and destroyed checks every owner-thread operation begins with.
Status<E> check_usable(const ChildWindow::State& s);

// The text of an X error event.
std::string x_error_text(const std::array<std::uint8_t, 32>& error);

// Creates the clipboard state when absent.
Status<E> ensure_clipboard(ChildWindow::State& s);
// Whether the clipboard took the event; its failure is the poll's.
Result<bool, E> clipboard_handle_event(ChildWindow::State& s, const RawEvent& ev);
void clipboard_check_deadline(ChildWindow::State& s);
Status<E> clipboard_end_paste(ChildWindow::State& s);

// Gives the focus back when the window took it and still has it.
Status<E> give_focus_back(ChildWindow::State& s);

Result<std::unique_ptr<Keyboard>, E> open_xkb_keyboard();

}  // namespace orrin::ulvar::kit::child
