// The tests' side of the X server: an xcb connection of the test process
// with a parent window the child window embeds in, reads of what the server
// holds (properties, images, focus, the tree) and XTEST input.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orrin::ulvar::kit::child::testing {

// Holds one xcb connection and a mapped parent window, and wraps the requests a test needs to
// watch or drive another client's window. The focus, input and message calls end in sync(), so the
// server has handled them on return; the reads wait for their own reply and give an empty or zero
// result when it fails. A test checks ok() first, since the constructor stops early without a
// server and the other methods use the connection unchecked. What comes back as events is taken
// through wait_event.
class Embedder {
public:
    // A mapped parent of width x height on the first screen; with a visual id
    // and depth, on that visual with a colormap of its own.
    explicit Embedder(std::uint16_t width = 640, std::uint16_t height = 480, std::uint32_t visual = 0,
                      std::uint8_t depth = 0) {
        // xcb_connect gives an object even when it fails, so the error check tells the outcome; on
        // failure screen_ stays null and parent_ 0.
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        parent_ = create_window(screen_->root, width, height, visual, depth);
        xcb_map_window(c_, parent_);
        sync();
    }
    Embedder(const Embedder&) = delete;
    Embedder& operator=(const Embedder&) = delete;
    ~Embedder() {
        // Needed after a failed connect too. The server destroys the parent with the connection,
        // and the windows still inside it.
        if (c_) xcb_disconnect(c_);
    }

    bool ok() const { return c_ && !xcb_connection_has_error(c_) && parent_ != 0; }
    xcb_connection_t* connection() const { return c_; }
    xcb_screen_t* screen() const { return screen_; }
    std::uint32_t parent() const { return parent_; }

    // Queues the requests and returns the id without waiting; a caller that hands the id to
    // another connection calls sync() first.
    std::uint32_t create_window(std::uint32_t parent, std::uint16_t width, std::uint16_t height,
                                std::uint32_t visual = 0, std::uint8_t depth = 0) {
        const std::uint32_t id = xcb_generate_id(c_);
        if (visual == 0) {
            // Values follow the rising order of their mask bits, as the protocol lays them out.
            // The event mask decides what wait_event can see of this window.
            const std::uint32_t values[] = {screen_->white_pixel,
                                            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                                XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, parent, 0, 0, width, height, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        } else {
            // A window on a visual other than its parent's needs a colormap made for that visual
            // and an explicit border pixel; with the inherited ones the server answers BadMatch.
            const std::uint32_t colormap = xcb_generate_id(c_);
            xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
            const std::uint32_t values[] = {0, 0, XCB_EVENT_MASK_STRUCTURE_NOTIFY, colormap};
            xcb_create_window(c_, depth, id, parent, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
        }
        return id;
    }

    // GetInputFocus serves as a round trip: its reply arrives after the server has processed the
    // earlier requests of this connection.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    std::uint32_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                        nullptr);
        const std::uint32_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    struct Property {
        std::uint32_t type = 0;
        std::uint8_t format = 0;
        std::vector<std::uint8_t> value;
    };
    Property property(std::uint32_t window, std::uint32_t prop) {
        Property p;
        // The length counts 4-byte units, so up to 4 MiB is read in one go, and the property stays
        // in place. A missing property gives type 0 and no bytes, the same as a failed request.
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (!r) return p;
        p.type = r->type;
        p.format = r->format;
        const auto* v = static_cast<const std::uint8_t*>(xcb_get_property_value(r));
        p.value.assign(v, v + xcb_get_property_value_length(r));
        std::free(r);
        return p;
    }

    struct Tree {
        std::uint32_t parent = 0;
        std::vector<std::uint32_t> children;
    };
    Tree tree(std::uint32_t window) {
        Tree t;
        auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        if (!r) return t;
        t.parent = r->parent;
        const auto* kids = xcb_query_tree_children(r);
        t.children.assign(kids, kids + xcb_query_tree_children_length(r));
        std::free(r);
        return t;
    }

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> geometry(std::uint32_t window) {
        auto* r = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!r) return std::nullopt;
        Geometry g{r->x, r->y, r->width, r->height};
        std::free(r);
        return g;
    }

    bool viewable(std::uint32_t window) {
        auto* r = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        // Viewable needs the ancestors mapped as well; a mapped window in an unmapped parent gives
        // false.
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return v;
    }

    // The window's pixels as 32-bit words, row after row.
    std::vector<std::uint32_t> image(std::uint32_t window, std::uint16_t width, std::uint16_t height) {
        std::vector<std::uint32_t> out;
        out.reserve(std::size_t{width} * height);
        // Bands keep each reply under the server's limits.
        for (std::uint16_t y = 0; y < height; y += 64) {
            const std::uint16_t rows = static_cast<std::uint16_t>(std::min<int>(64, height - y));
            auto* r = xcb_get_image_reply(
                c_,
                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<std::int16_t>(y), width, rows, ~0u),
                nullptr);
            // A failed band drops the whole image, so the result is either complete or empty.
            // GetImage fails for a window that is not viewable.
            if (!r) return {};
            const auto* d = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r));
            out.insert(out.end(), d, d + std::size_t{width} * rows);
            std::free(r);
        }
        return out;
    }

    std::uint32_t focus() {
        auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const std::uint32_t f = r ? r->focus : 0;
        std::free(r);
        return f;
    }
    void set_focus(std::uint32_t window) {
        // The window must be viewable, or the server refuses with BadMatch; that error lands in
        // the event queue and is not reported here.
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }

    // Moves the pointer to (x, y) of the window and clicks or presses there.
    void pointer_to(std::uint32_t window, std::int16_t x, std::int16_t y) {
        xcb_warp_pointer(c_, XCB_NONE, window, 0, 0, 0, 0, x, y);
        sync();
    }
    void button(std::uint8_t button, bool press) {
        // XTEST acts like the real device: the press goes to what lies under the pointer, and the
        // button stays down until its release is sent.
        xcb_test_fake_input(c_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        sync();
    }
    void key(std::uint8_t code, bool press) {
        xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void tap(std::uint8_t code) {
        key(code, true);
        key(code, false);
    }

    // The first key code whose first keysym is `keysym`; 0 when none.
    std::uint8_t keycode_of(std::uint32_t keysym) {
        return find_keycode([&](std::uint32_t s) { return s == keysym; });
    }
    // A key code with no keysym, given `keysym`.
    std::uint8_t map_spare_key(std::uint32_t keysym) {
        // Matching 0 makes find_keycode look for a code whose keysyms are all 0.
        const std::uint8_t code = find_keycode([](std::uint32_t s) { return s == 0; });
        if (code == 0) return 0;
        const auto* setup = xcb_get_setup(c_);
        auto* r = xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, 1), nullptr);
        const std::uint8_t per = r ? r->keysyms_per_keycode : 1;
        std::free(r);
        // Each column gets the keysym, so Shift or another level gives the same one. The change
        // holds for the whole server, not just this connection.
        std::vector<std::uint32_t> syms(per, keysym);
        xcb_change_keyboard_mapping(c_, 1, code, per, syms.data());
        sync();
        return code;
    }

    // ClientMessage of `type` (format 32) to the window, as an embedder sends it.
    void send_message(std::uint32_t window, std::uint32_t type, std::uint32_t d0, std::uint32_t d1) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = type;
        m.data.data32[0] = d0;
        m.data.data32[1] = d1;
        // With an empty event mask the event goes to the client that created the window, whatever
        // that client selected.
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        sync();
    }

    // Events the test connection received, each handed to f until it returns true.
    bool wait_event(const std::function<bool(const xcb_generic_event_t&)>& f,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                // f sees errors of earlier unchecked requests too, as response_type 0, and must
                // copy what it keeps, for the event is freed next. Events it turns down are gone
                // for later waits; those behind the accepted one stay queued.
                const bool done = f(*e);
                std::free(e);
                if (done) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    template <class F>
    std::uint8_t find_keycode(F&& match) {
        const auto* setup = xcb_get_setup(c_);
        // Key codes lie between 8 and 255, so the count is 248 at most and fits the byte below.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* r = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        if (!r) return 0;
        const auto* syms = xcb_get_keyboard_mapping_keysyms(r);
        std::uint8_t found = 0;
        for (int i = 0; i < count && !found; ++i) {
            bool all_zero = true;
            for (int k = 0; k < r->keysyms_per_keycode; ++k)
                all_zero = all_zero && syms[i * r->keysyms_per_keycode + k] == 0;
            const std::uint32_t first = syms[i * r->keysyms_per_keycode];
            // match(0) tells which search is wanted: true asks for a key with no keysym in any
            // column, false compares the first column. With min_keycode 8, row 30 is code 38.
            if (match(0) ? all_zero : match(first)) found = static_cast<std::uint8_t>(setup->min_keycode + i);
        }
        std::free(r);
        return found;
    }

    xcb_connection_t* c_ = nullptr;
    // Points into setup data owned by c_, valid until the disconnect.
    xcb_screen_t* screen_ = nullptr;
    std::uint32_t parent_ = 0;
};

}  // namespace orrin::ulvar::kit::child::testing
