// The window's own X connection (libxcb, opened at run time), its creation
// inside the host's window, resizing, keyboard input and focus, and its
// destruction.
#include <cstdlib>
#include <cstring>

#include "state.hpp"
#include "xcb_api.hpp"

namespace orrin::ulvar::kit::child {

namespace {

// Lets the server use its own clock where no event timestamp is at hand.
constexpr std::uint32_t kCurrentTime = XCB_CURRENT_TIME;

// The longest result, 0xffffffff, takes ten characters and the terminator, so it fits the buffer.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// Indexed by the core protocol's error code, so the order of the names is fixed: 3 gives
// BadWindow. The table ends at 17, and a higher code is named an extension error.
const char* error_name(std::uint8_t code) {
    static constexpr const char* kNames[] = {"Success",   "BadRequest", "BadValue",         "BadWindow", "BadPixmap",
                                             "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",  "BadDrawable",
                                             "BadAccess", "BadAlloc",   "BadColor",         "BadGC",     "BadIDChoice",
                                             "BadName",   "BadLength",  "BadImplementation"};
    return code < std::size(kNames) ? kNames[code] : "extension error";
}

// The core requests this window sends; others by number.
const char* request_name(std::uint8_t major) {
    switch (major) {
        case XCB_CREATE_WINDOW: return "CreateWindow";
        case XCB_CHANGE_WINDOW_ATTRIBUTES: return "ChangeWindowAttributes";
        case XCB_GET_WINDOW_ATTRIBUTES: return "GetWindowAttributes";
        case XCB_DESTROY_WINDOW: return "DestroyWindow";
        case XCB_MAP_WINDOW: return "MapWindow";
        case XCB_CONFIGURE_WINDOW: return "ConfigureWindow";
        case XCB_GET_GEOMETRY: return "GetGeometry";
        case XCB_QUERY_TREE: return "QueryTree";
        case XCB_INTERN_ATOM: return "InternAtom";
        case XCB_CHANGE_PROPERTY: return "ChangeProperty";
        case XCB_GET_PROPERTY: return "GetProperty";
        case XCB_SET_SELECTION_OWNER: return "SetSelectionOwner";
        case XCB_GET_SELECTION_OWNER: return "GetSelectionOwner";
        case XCB_CONVERT_SELECTION: return "ConvertSelection";
        case XCB_SEND_EVENT: return "SendEvent";
        case XCB_QUERY_POINTER: return "QueryPointer";
        case XCB_SET_INPUT_FOCUS: return "SetInputFocus";
        case XCB_GET_INPUT_FOCUS: return "GetInputFocus";
        case XCB_CREATE_GC: return "CreateGC";
        case XCB_FREE_GC: return "FreeGC";
        case XCB_PUT_IMAGE: return "PutImage";
        // The X protocol reserves major opcodes from 128 up for extensions.
        default: return major >= 128 ? "extension request" : "core request";
    }
}

// xcb's struct is longer than the 32 bytes of the wire format because it appends the full sequence
// number, so the copy is bounded by the smaller size. The caller still has to free err.
E error_of(const xcb_generic_error_t* err) {
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), err, sizeof(xcb_generic_error_t) < 32 ? sizeof(xcb_generic_error_t) : 32);
    return E::protocol(x_error_text(bytes));
}

E connection_error(xcb_connection_t* c) {
    return E::protocol("X connection failed (error " + std::to_string(xcb().xcb_connection_has_error(c)) + ")");
}

// A reply or its error; the error is freed here.
template <class R>
Result<std::unique_ptr<R, decltype(&std::free)>, E> take_reply(xcb_connection_t* c, R* reply,
                                                               xcb_generic_error_t* err) {
    // Ownership of both pointers has passed to this function, so both are freed here; free accepts
    // the null reply that usually comes with an error.
    if (err) {
        E e = error_of(err);
        std::free(err);
        std::free(reply);
        return fail(std::move(e));
    }
    // Neither a reply nor an error means the connection broke, so the reason is read from the
    // connection itself.
    if (!reply) return fail(connection_error(c));
    return std::unique_ptr<R, decltype(&std::free)>(reply, &std::free);
}

// Waits for the server's verdict on one request, at the cost of a round trip. The cookie must come
// from a _checked call.
Status<E> check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    if (xcb_generic_error_t* err = xcb().xcb_request_check(c, cookie)) {
        E e = error_of(err);
        std::free(err);
        return fail(std::move(e));
    }
    // xcb_request_check also returns null when the connection has failed, so null alone doesn't
    // prove success.
    if (xcb().xcb_connection_has_error(c)) return fail(connection_error(c));
    return {};
}

// Owns the connection and closes it at the end. A request whose outcome matters is awaited,
// through check or its reply. One whose error is unwanted is sent checked and then discarded,
// which costs no round trip. An unchecked one lets its error come out of poll_event.
class XcbTransport final : public Transport {
public:
    explicit XcbTransport(xcb_connection_t* c) : c_(c) {}
    XcbTransport(const XcbTransport&) = delete;
    XcbTransport& operator=(const XcbTransport&) = delete;
    ~XcbTransport() override {
        if (c_ != nullptr) xcb().xcb_disconnect(c_);
    }

    xcb_connection_t* raw() const { return c_; }

    Result<std::optional<RawEvent>, E> poll_event() override {
        xcb_generic_event_t* e = xcb().xcb_poll_for_event(c_);
        // Null means either that no event is waiting or that the connection broke; the error state
        // tells them apart.
        if (!e) {
            if (xcb().xcb_connection_has_error(c_)) return fail(connection_error(c_));
            return std::optional<RawEvent>{};
        }
        RawEvent r;
        // Takes the wire bytes alone; the full sequence number that xcb keeps after them is copied
        // separately.
        std::memcpy(r.bytes.data(), e, 32);
        r.full_sequence = e->full_sequence;
        std::free(e);
        return std::optional<RawEvent>{r};
    }
    Status<E> flush() override {
        if (xcb().xcb_flush(c_) <= 0) return fail(connection_error(c_));
        return {};
    }
    int file_descriptor() const override { return xcb().xcb_get_file_descriptor(c_); }
    void send_event(std::uint32_t destination, const std::array<std::uint8_t, 32>& event) override {
        const auto cookie = xcb().xcb_send_event_checked(c_, 0, destination, XCB_EVENT_MASK_NO_EVENT,
                                                         reinterpret_cast<const char*>(event.data()));
        // A checked request holds its error back from the event queue, and discarding the sequence
        // then drops it. A destination that has vanished therefore causes no error event.
        xcb().xcb_discard_reply(c_, cookie.sequence);
    }
    void send_event_reported(std::uint32_t destination, const std::array<std::uint8_t, 32>& event) override {
        xcb().xcb_send_event(c_, 0, destination, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(event.data()));
    }
    std::optional<std::uint16_t> query_pointer_mask(std::uint32_t window) override {
        // With a null error pointer xcb frees the error itself, so a failed query shows up as a
        // missing reply.
        auto* reply = xcb().xcb_query_pointer_reply(c_, xcb().xcb_query_pointer(c_, window), nullptr);
        if (!reply) return std::nullopt;
        const std::uint16_t mask = reply->mask;
        std::free(reply);
        return mask;
    }
    Result<std::uint64_t, E> configure_size(std::uint32_t window, std::uint32_t width, std::uint32_t height) override {
        const std::uint32_t values[] = {width, height};
        const auto cookie =
            xcb().xcb_configure_window_checked(c_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        ORRIN_TRY(check(c_, cookie));
        ORRIN_TRY(flush());
        // X events carry the sequence number of the last request the server had processed, so this
        // number lets an event from before the resize be told from a later one.
        return std::uint64_t{cookie.sequence};
    }
    Status<E> change_event_mask(std::uint32_t window, std::uint32_t mask) override {
        // The mask replaces this client's whole selection on the window, so callers pass the
        // complete set from event_mask and not just the changed bits.
        return check(c_, xcb().xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask));
    }
    Result<std::uint32_t, E> get_input_focus() override {
        xcb_generic_error_t* err = nullptr;
        auto* r = xcb().xcb_get_input_focus_reply(c_, xcb().xcb_get_input_focus(c_), &err);
        ORRIN_ASSIGN_OR_RETURN(const auto reply, take_reply(c_, r, err));
        return reply->focus;
    }
    Result<TreeReply, E> query_tree(std::uint32_t window) override {
        xcb_generic_error_t* err = nullptr;
        auto* r = xcb().xcb_query_tree_reply(c_, xcb().xcb_query_tree(c_, window), &err);
        ORRIN_ASSIGN_OR_RETURN(const auto reply, take_reply(c_, r, err));
        return TreeReply{reply->root, reply->parent};
    }
    Status<E> set_input_focus_awaited(std::uint32_t window, std::uint32_t time) override {
        // The PARENT argument makes the focus revert to the nearest viewable ancestor if this
        // window stops being viewable, which keeps it on the host's side.
        return check(c_, xcb().xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_PARENT, window, time));
    }
    void set_input_focus(std::uint32_t window, std::uint32_t time) override {
        const auto cookie = xcb().xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_PARENT, window, time);
        xcb().xcb_discard_reply(c_, cookie.sequence);
    }
    Status<E> put_image(std::uint32_t window, std::uint32_t gc, const Strip& strip, std::uint8_t depth,
                        std::span<const std::uint8_t> data) override {
        // The protocol carries width and height in 16 unsigned bits and x and y in 16 signed bits.
        // Strips must stay within those ranges, since the casts don't check them.
        const auto cookie = xcb().xcb_put_image_checked(
            c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(strip.width),
            static_cast<std::uint16_t>(strip.height), static_cast<std::int16_t>(strip.x),
            static_cast<std::int16_t>(strip.y), 0, depth, static_cast<std::uint32_t>(data.size()), data.data());
        xcb().xcb_discard_reply(c_, cookie.sequence);
        // Looks at the local connection state without a round trip, so a broken connection is
        // reported at once.
        if (xcb().xcb_connection_has_error(c_)) return fail(connection_error(c_));
        return {};
    }
    Result<std::uint32_t, E> intern_atom(std::string_view name) override {
        xcb_generic_error_t* err = nullptr;
        auto* r = xcb().xcb_intern_atom_reply(
            c_, xcb().xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), &err);
        ORRIN_ASSIGN_OR_RETURN(const auto reply, take_reply(c_, r, err));
        return reply->atom;
    }
    Status<E> set_selection_owner(std::uint32_t owner, std::uint32_t selection) override {
        return check(c_, xcb().xcb_set_selection_owner_checked(c_, owner, selection, kCurrentTime));
    }
    Result<std::uint32_t, E> get_selection_owner(std::uint32_t selection) override {
        xcb_generic_error_t* err = nullptr;
        auto* r = xcb().xcb_get_selection_owner_reply(c_, xcb().xcb_get_selection_owner(c_, selection), &err);
        ORRIN_ASSIGN_OR_RETURN(const auto reply, take_reply(c_, r, err));
        return reply->owner;
    }
    void change_property(std::uint32_t window, std::uint32_t property, std::uint32_t type, std::uint8_t format,
                         std::span<const std::uint8_t> data) override {
        // The request counts elements and not bytes: 8 bytes at format 32 are 2 elements. The
        // format must be 8, 16 or 32, as a smaller value would make the divisor zero.
        xcb().xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, type, format,
                                  static_cast<std::uint32_t>(data.size() / (format / 8)), data.data());
    }
    Result<std::uint32_t, E> create_input_only(std::uint32_t parent) override {
        const std::uint32_t id = xcb().xcb_generate_id(c_);
        // xcb signals that no id could be allocated with a value of all ones.
        if (id == static_cast<std::uint32_t>(-1)) return fail(E::protocol("no X resource id is left"));
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // X requires depth 0 and border 0 for an input-only window, and XCB_COPY_FROM_PARENT is 0.
        // The size is 1 by 1 because a zero side is refused. Property changes are the sole events
        // selected.
        ORRIN_TRY(check(c_, xcb().xcb_create_window_checked(c_, XCB_COPY_FROM_PARENT, id, parent, 0, 0, 1, 1, 0,
                                                            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                                            XCB_CW_EVENT_MASK, &mask)));
        return id;
    }
    Status<E> convert_selection(std::uint32_t requestor, std::uint32_t selection, std::uint32_t target,
                                std::uint32_t property) override {
        ORRIN_TRY(
            check(c_, xcb().xcb_convert_selection_checked(c_, requestor, selection, target, property, kCurrentTime)));
        return flush();
    }
    Result<PropertyReply, E> get_property(std::uint32_t window, std::uint32_t property) override {
        xcb_generic_error_t* err = nullptr;
        // The length counts 4-byte units, so one reply holds at most 65536 bytes, the same as
        // kMaxPasteBytes. The server deletes the property only when the reply reaches its end,
        // that is, when bytes_after is 0.
        auto* r = xcb().xcb_get_property_reply(
            c_, xcb().xcb_get_property(c_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384), &err);
        ORRIN_ASSIGN_OR_RETURN(const auto reply, take_reply(c_, r, err));
        PropertyReply p;
        p.type = reply->type;
        p.format = reply->format;
        p.bytes_after = reply->bytes_after;
        // Points into the reply, which is freed on return, so the bytes are copied out first.
        const auto* v = static_cast<const std::uint8_t*>(xcb().xcb_get_property_value(reply.get()));
        p.value.assign(v, v + xcb().xcb_get_property_value_length(reply.get()));
        return p;
    }
    void destroy_window(std::uint32_t window) override {
        // The window may already be gone together with its parent; the resulting error is dropped.
        xcb().xcb_discard_reply(c_, xcb().xcb_destroy_window_checked(c_, window).sequence);
    }
    void free_gc(std::uint32_t gc) override { xcb().xcb_discard_reply(c_, xcb().xcb_free_gc_checked(c_, gc).sequence); }
    Result<std::unique_ptr<Keyboard>, E> open_keyboard() override { return open_xkb_keyboard(); }

private:
    xcb_connection_t* c_;
};

// Works on the bare connection for create, with the same request as XcbTransport::intern_atom.
Result<std::uint32_t, E> intern(xcb_connection_t* c, std::string_view name) {
    xcb_generic_error_t* err = nullptr;
    auto* r = xcb().xcb_intern_atom_reply(
        c, xcb().xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), &err);
    ORRIN_ASSIGN_OR_RETURN(const auto reply, take_reply(c, r, err));
    return reply->atom;
}

// Joins two server tables: the visual, searched on the screen with the given root, supplies the
// colour masks, and the pixmap format of the same depth supplies pixel size and padding. If either
// is missing the result is nullopt.
std::optional<VisualFormat> find_format(xcb_connection_t* c, std::uint32_t root, std::uint8_t depth,
                                        std::uint32_t visual_id) {
    const xcb_setup_t* setup = xcb().xcb_get_setup(c);
    const xcb_visualtype_t* visual = nullptr;
    for (auto s = xcb().xcb_setup_roots_iterator(setup); s.rem && !visual; xcb().xcb_screen_next(&s)) {
        if (s.data->root != root) continue;
        for (auto d = xcb().xcb_screen_allowed_depths_iterator(s.data); d.rem && !visual; xcb().xcb_depth_next(&d)) {
            for (auto v = xcb().xcb_depth_visuals_iterator(d.data); v.rem; xcb().xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual_id) {
                    visual = v.data;
                    // Leaves the innermost loop; the !visual conditions end the two outer ones.
                    break;
                }
            }
        }
    }
    if (!visual) return std::nullopt;
    const xcb_format_t* format = nullptr;
    for (auto f = xcb().xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb().xcb_format_next(&f)) {
        // Depth and storage size differ: depth 24 is commonly stored in 32 bits per pixel, so the
        // size has to come from this list.
        if (f.data->depth == depth) {
            format = f.data;
            break;
        }
    }
    if (!format) return std::nullopt;
    VisualFormat vf;
    vf.depth = depth;
    vf.visual_class = visual->_class;
    vf.red_mask = visual->red_mask;
    vf.green_mask = visual->green_mask;
    vf.blue_mask = visual->blue_mask;
    vf.bits_per_pixel = format->bits_per_pixel;
    vf.scanline_pad = format->scanline_pad;
    // This is the server's byte order, which can differ from this machine's.
    vf.byte_order = setup->image_byte_order;
    return vf;
}

}  // namespace

std::uint32_t event_mask(bool keys) noexcept {
    std::uint32_t m = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_POINTER_MOTION |
                      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
                      XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE;
    // Key events that a window doesn't select propagate to its ancestors, so leaving these bits
    // out lets the host's windows receive them.
    if (keys) m |= XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    return m;
}

// The thread is compared first, so that another thread returns before it reads destroyed, which
// belongs to the owner thread.
Status<E> check_usable(const ChildWindow::State& s) {
    if (std::this_thread::get_id() != s.owner_thread) return fail(E::of(E::Kind::NotUiThread));
    if (s.destroyed) return fail(E::of(E::Kind::Destroyed));
    return {};
}

// Copies into a local struct because the byte array need not be aligned for it. The trailing full
// sequence is not filled in and must not be read here.
std::string x_error_text(const std::array<std::uint8_t, 32>& bytes) {
    xcb_generic_error_t e;
    std::memcpy(&e, bytes.data(), sizeof e < 32 ? sizeof e : 32);
    return std::string("X error ") + error_name(e.error_code) + " (" + std::to_string(e.error_code) + "), sequence " +
           std::to_string(e.sequence) + ", bad value " + hex(e.resource_id) + ", minor opcode " +
           std::to_string(e.minor_code) + ", major opcode " + std::to_string(e.major_code) + " (" +
           (e.major_code >= 128 ? "extension" : "core") + ", " + request_name(e.major_code) + ")";
}

// Validates the arguments, connects, reads the parent, derives the pixel layout, and then creates
// and maps the window. When a later step fails, closing the connection also makes the server free
// what was already created, so no step needs its own undo.
Result<ChildWindow, ChildWindowError> ChildWindow::create(std::uint64_t parent, std::uint32_t width,
                                                          std::uint32_t height, const std::optional<ParentFit>& fit) {
    // X ids have 32 bits: 0x100000000 is refused here, as the cast below would turn it into 0.
    if (parent == 0 || parent >= (std::uint64_t{1} << 32)) return fail(E::of(E::Kind::InvalidParent));
    if (!dimensions_fit(width, height)) return fail(E::of(E::Kind::DimensionsTooLarge));
    if (!xcb().ok) return fail(E::protocol("libxcb could not be loaded"));
    xcb_connection_t* c = xcb().xcb_connect(nullptr, nullptr);
    // Wrapped before the error test because xcb_connect returns an object even on failure, and
    // that object must still be disconnected.
    auto transport = std::make_unique<XcbTransport>(c);  // closes the connection on every failure
    if (xcb().xcb_connection_has_error(c)) return fail(connection_error(c));
    // Sends the length query early, so that xcb_get_maximum_request_length below needn't start a
    // round trip of its own.
    xcb().xcb_prefetch_extension_data(c, xcb().xcb_big_requests_id);
    xcb().xcb_prefetch_maximum_request_length(c);
    const auto parent_id = static_cast<std::uint32_t>(parent);

    xcb_generic_error_t* err = nullptr;
    auto* g = xcb().xcb_get_geometry_reply(c, xcb().xcb_get_geometry(c, parent_id), &err);
    ORRIN_ASSIGN_OR_RETURN(const auto geometry, take_reply(c, g, err));
    auto* a = xcb().xcb_get_window_attributes_reply(c, xcb().xcb_get_window_attributes(c, parent_id), &err);
    ORRIN_ASSIGN_OR_RETURN(const auto attributes, take_reply(c, a, err));
    // An input-only parent can't hold a window that draws.
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return fail(E::of(E::Kind::UnsupportedVisual));
    // The parent's size replaces the requested one when both sides lie within the fit. With limits
    // of 100 by 100 and 800 by 600, a 640 by 480 parent is adopted, while a 1024 by 480 parent
    // leaves the requested width and height both unchanged.
    if (fit && geometry->width >= fit->min_width && geometry->width <= fit->max_width &&
        geometry->height >= fit->min_height && geometry->height <= fit->max_height &&
        dimensions_fit(geometry->width, geometry->height)) {
        width = geometry->width;
        height = geometry->height;
    }
    const auto format = find_format(c, geometry->root, geometry->depth, attributes->visual);
    if (!format) return fail(E::of(E::Kind::UnsupportedVisual));
    const auto layout = derive_pixel_layout(*format);
    if (!layout) return fail(E::of(E::Kind::UnsupportedVisual));
    // xcb counts in 4-byte units: 65535 units are 262140 bytes.
    const std::size_t max_request_bytes = std::size_t{xcb().xcb_get_maximum_request_length(c)} * 4;
    // Also catches the 0 that xcb returns when the connection has failed.
    if (max_request_bytes < 32) return fail(E::of(E::Kind::UnsupportedVisual));

    const std::uint32_t window = xcb().xcb_generate_id(c);
    const std::uint32_t gc = xcb().xcb_generate_id(c);
    if (window == static_cast<std::uint32_t>(-1) || gc == static_cast<std::uint32_t>(-1))
        return fail(E::protocol("no X resource id is left"));
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t info_atom, intern(c, "_XEMBED_INFO"));
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t xembed_atom, intern(c, "_XEMBED"));

    // X refuses a window with a zero side, so a request for 0 by 300 creates a 1 by 1 window,
    // while the state keeps 0 by 300 and zero_size.
    const bool zero_side = width == 0 || height == 0;
    // The values must follow the mask bits from lowest to highest: back pixel, border pixel, event
    // mask, colormap. The parent's colormap suits this window because it uses the parent's visual.
    const std::uint32_t values[] = {0, 0, event_mask(true), attributes->colormap};
    ORRIN_TRY(check(
        c, xcb().xcb_create_window_checked(
               c, geometry->depth, window, parent_id, 0, 0, static_cast<std::uint16_t>(zero_side ? 1 : width),
               static_cast<std::uint16_t>(zero_side ? 1 : height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, attributes->visual,
               XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values)));
    // Stops the GraphicsExposure and NoExposure events that copies with this GC would otherwise
    // produce.
    const std::uint32_t no_exposures = 0;
    ORRIN_TRY(check(c, xcb().xcb_create_gc_checked(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures)));
    const std::uint32_t info[] = {0, 1};  // version 0, mapped
    // Written before the window is mapped, so that an XEmbed host looking at it on appearance
    // finds the property.
    ORRIN_TRY(check(
        c, xcb().xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, info_atom, info_atom, 32, 2, info)));
    ORRIN_TRY(check(c, xcb().xcb_map_window_checked(c, window)));
    ORRIN_TRY(transport->flush());

    // State takes the current thread as its owner, so later calls must come from the thread that
    // ran create.
    auto s = std::make_unique<State>();
    s->connection = std::move(transport);
    s->layout = *layout;
    s->width = width;
    s->height = height;
    s->zero_size = zero_side;
    s->max_request_bytes = max_request_bytes;
    s->window = window;
    s->parent = parent_id;
    s->gc = gc;
    s->xembed_atom = xembed_atom;
    s->root = geometry->root;
    return ChildWindow(std::move(s));
}

ChildWindow::ChildWindow(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
// A moved-from window has a null state_. It may be destroyed or assigned to, but the other methods
// dereference state_ and must not be called.
ChildWindow::ChildWindow(ChildWindow&&) noexcept = default;
ChildWindow& ChildWindow::operator=(ChildWindow&&) noexcept = default;

ChildWindow::~ChildWindow() {
    if (!state_) return;
    State& s = *state_;
    // The focus goes back while the window still exists, before its destruction makes the server
    // revert it. On another thread no requests are sent, but releasing the state still closes the
    // connection, and the server then removes the window.
    if (std::this_thread::get_id() == s.owner_thread) {
        (void)give_focus_back(s);
        (void)clipboard_end_paste(s);
        // A GC is a resource of its own and outlives the window, so it is freed even when the
        // window is already destroyed.
        s.connection->free_gc(s.gc);
        if (!s.destroyed) s.connection->destroy_window(s.window);
        (void)s.connection->flush();
    }
}

Status<ChildWindowError> ChildWindow::resize(std::uint32_t width, std::uint32_t height) {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    if (!dimensions_fit(width, height)) return fail(E::of(E::Kind::DimensionsTooLarge));
    // X rejects zero sides, so resize(0, 200) sends nothing: the X window keeps its earlier size
    // and the state alone notes the new one. A failed request returns before the state changes.
    if (width != 0 && height != 0) {
        ORRIN_ASSIGN_OR_RETURN(s.last_configure_sequence, s.connection->configure_size(s.window, width, height));
    }
    s.width = width;
    s.height = height;
    s.zero_size = width == 0 || height == 0;
    return {};
}

Status<ChildWindowError> ChildWindow::set_keyboard_input(bool enabled) {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    // Returning early also keeps the open keyboard and its held keys.
    if (enabled == s.keyboard_enabled) return {};
    // The server is asked first, so a failure leaves the setting and the keyboard as they were.
    ORRIN_TRY(s.connection->change_event_mask(s.window, event_mask(enabled)));
    s.keyboard_enabled = enabled;
    // Forgets the held keys along with the keymap, since their releases may not arrive under the
    // new mask. ensure_keyboard opens a fresh one when needed.
    s.keyboard.reset();
    if (!enabled) ORRIN_TRY(give_focus_back(s));
    return {};
}

Status<E> ensure_keyboard(ChildWindow::State& s) {
    // A failed open leaves the keyboard absent, so the next call tries again.
    if (s.keyboard) return {};
    ORRIN_ASSIGN_OR_RETURN(auto keyboard, s.connection->open_keyboard());
    s.keyboard.emplace(KeyboardState{std::move(keyboard), {}});
    return {};
}

Status<E> give_focus_back(ChildWindow::State& s) {
    if (!s.focus_taken) return {};
    // Cleared before the first request, so the focus is handed back at most once per taking, even
    // when the query below fails.
    s.focus_taken = false;
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t focus, s.connection->get_input_focus());
    // The focus has moved elsewhere since, and pulling it back would disturb its new holder.
    if (focus != s.window) return {};
    // Not awaited, because the previous window may be gone by now and its error is of no use; the
    // flush sends the request out.
    s.connection->set_input_focus(s.previous_focus, kCurrentTime);
    return s.connection->flush();
}

// Hands the focus back when the keyboard isn't wanted, is disabled or the input is modal.
// Otherwise it takes the focus, provided that a request is pending and the host currently holds
// it.
Status<ChildWindowError> ChildWindow::sync_focus(bool wants_keyboard) {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    const bool requested = s.focus_requested;
    // Used up even when the request is turned down below, so an old one can't seize the focus on a
    // later call.
    s.focus_requested = false;
    if (!(wants_keyboard && s.keyboard_enabled && !s.input.modal)) return give_focus_back(s);
    if (!requested) return {};
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t focus, s.connection->get_input_focus());
    if (focus == s.window) return {};
    // The host has the focus when it sits on the parent or a further ancestor.
    bool host_has_it = focus == s.parent;
    // Climbs one level per query. If the focus is on a top-level window two levels above the
    // parent, the first query yields the window between them and the second yields the match.
    std::uint32_t current = s.parent;
    for (int queries = 1; !host_has_it && queries <= 64; ++queries) {
        ORRIN_ASSIGN_OR_RETURN(const TreeReply tree, s.connection->query_tree(current));
        // Stops short of the root, so focus on the root doesn't count as the host's. The 64th
        // answer is not used, which limits the walk to 63 ancestors above the parent.
        if (queries == 64 || tree.parent == 0 || tree.parent == tree.root) break;
        current = tree.parent;
        host_has_it = focus == current;
    }
    if (!host_has_it) return {};
    // Comes before the focus request, so that a missing keymap leaves the focus with the host and
    // not with a window that can't read keys.
    ORRIN_TRY(ensure_keyboard(s));
    // X silently ignores a focus request whose time is older than the last focus change, so
    // success means no error was raised; give_focus_back asks again who holds the focus.
    ORRIN_TRY(s.connection->set_input_focus_awaited(s.window, s.focus_request_time));
    s.focus_taken = true;
    s.previous_focus = focus;
    return {};
}

// The connection owns the descriptor, so the caller may wait on it but must not close it. Events
// may already sit in xcb's queue, so drain them before waiting.
int ChildWindow::file_descriptor() const noexcept { return state_->connection->file_descriptor(); }
std::uint32_t ChildWindow::window_id() const noexcept { return state_->window; }
// Can be 0 while the X window itself keeps a nonzero size.
std::uint32_t ChildWindow::width() const noexcept { return state_->width; }
std::uint32_t ChildWindow::height() const noexcept { return state_->height; }

}  // namespace orrin::ulvar::kit::child
