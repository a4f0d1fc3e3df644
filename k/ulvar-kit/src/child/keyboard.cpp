// The core keyboard through libxkbcommon and its X11 part, opened at run time
// so that the plug-in loads them only when a key arrives. They read the
// keymap over a second connection of their own.
#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <type_traits>

#include "state.hpp"
#include "xcb_api.hpp"

namespace orrin::ulvar::kit::child {

namespace {

// Function pointers typed from the library headers, so a call through them is checked by the
// compiler although nothing is linked.
struct XkbApi {
    decltype(&::xkb_context_new) xkb_context_new = nullptr;
    decltype(&::xkb_context_unref) xkb_context_unref = nullptr;
    decltype(&::xkb_keymap_unref) xkb_keymap_unref = nullptr;
    decltype(&::xkb_state_unref) xkb_state_unref = nullptr;
    decltype(&::xkb_state_update_mask) xkb_state_update_mask = nullptr;
    decltype(&::xkb_state_key_get_one_sym) xkb_state_key_get_one_sym = nullptr;
    decltype(&::xkb_state_key_get_utf8) xkb_state_key_get_utf8 = nullptr;
    decltype(&::xkb_keysym_to_utf8) xkb_keysym_to_utf8 = nullptr;
    decltype(&::xkb_keysym_to_utf32) xkb_keysym_to_utf32 = nullptr;
    decltype(&::xkb_compose_table_new_from_locale) xkb_compose_table_new_from_locale = nullptr;
    decltype(&::xkb_compose_table_unref) xkb_compose_table_unref = nullptr;
    decltype(&::xkb_compose_state_new) xkb_compose_state_new = nullptr;
    decltype(&::xkb_compose_state_unref) xkb_compose_state_unref = nullptr;
    decltype(&::xkb_compose_state_feed) xkb_compose_state_feed = nullptr;
    decltype(&::xkb_compose_state_get_status) xkb_compose_state_get_status = nullptr;
    decltype(&::xkb_compose_state_get_utf8) xkb_compose_state_get_utf8 = nullptr;
    decltype(&::xkb_compose_state_reset) xkb_compose_state_reset = nullptr;
    decltype(&::xkb_x11_setup_xkb_extension) xkb_x11_setup_xkb_extension = nullptr;
    decltype(&::xkb_x11_get_core_keyboard_device_id) xkb_x11_get_core_keyboard_device_id = nullptr;
    decltype(&::xkb_x11_keymap_new_from_device) xkb_x11_keymap_new_from_device = nullptr;
    decltype(&::xkb_x11_state_new_from_device) xkb_x11_state_new_from_device = nullptr;
    // True only when both libraries opened and every symbol was found; the pointers may be null
    // otherwise.
    bool ok = false;
};

// Loaded once; the handles stay for the life of the process.
const XkbApi& xkb_api() {
    // A failed load is remembered as well: later calls get the same table with ok false and do not
    // try again.
    static const XkbApi api = [] {
        XkbApi a;
        // RTLD_NOW makes an unresolved symbol fail here, not at a later call, and RTLD_LOCAL keeps
        // the library's symbols from resolving those of libraries loaded afterwards.
        void* core = ::dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
        void* x11 = core ? ::dlopen("libxkbcommon-x11.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!core || !x11) return a;
        bool all = true;
        const auto load = [&](void* lib, const char* name, auto& slot) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, name));
            all = all && slot != nullptr;
        };
        load(core, "xkb_context_new", a.xkb_context_new);
        load(core, "xkb_context_unref", a.xkb_context_unref);
        load(core, "xkb_keymap_unref", a.xkb_keymap_unref);
        load(core, "xkb_state_unref", a.xkb_state_unref);
        load(core, "xkb_state_update_mask", a.xkb_state_update_mask);
        load(core, "xkb_state_key_get_one_sym", a.xkb_state_key_get_one_sym);
        load(core, "xkb_state_key_get_utf8", a.xkb_state_key_get_utf8);
        load(core, "xkb_keysym_to_utf8", a.xkb_keysym_to_utf8);
        load(core, "xkb_keysym_to_utf32", a.xkb_keysym_to_utf32);
        load(core, "xkb_compose_table_new_from_locale", a.xkb_compose_table_new_from_locale);
        load(core, "xkb_compose_table_unref", a.xkb_compose_table_unref);
        load(core, "xkb_compose_state_new", a.xkb_compose_state_new);
        load(core, "xkb_compose_state_unref", a.xkb_compose_state_unref);
        load(core, "xkb_compose_state_feed", a.xkb_compose_state_feed);
        load(core, "xkb_compose_state_get_status", a.xkb_compose_state_get_status);
        load(core, "xkb_compose_state_get_utf8", a.xkb_compose_state_get_utf8);
        load(core, "xkb_compose_state_reset", a.xkb_compose_state_reset);
        load(x11, "xkb_x11_setup_xkb_extension", a.xkb_x11_setup_xkb_extension);
        load(x11, "xkb_x11_get_core_keyboard_device_id", a.xkb_x11_get_core_keyboard_device_id);
        load(x11, "xkb_x11_keymap_new_from_device", a.xkb_x11_keymap_new_from_device);
        load(x11, "xkb_x11_state_new_from_device", a.xkb_x11_state_new_from_device);
        a.ok = all;
        return a;
    }();
    return api;
}

// Follows the usual precedence for the character type locale, with an empty variable counting as
// unset. With only LANG=de_DE.UTF-8 set, that is the name used to pick the compose table.
std::string locale_name() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "C.UTF-8";
}

// Owns one X connection and the xkbcommon objects built from it. open() must have returned true
// before any other method is used, since they pass state_ on unchecked. The API table is held by
// reference and outlives the object because it is static.
class XkbKeyboard final : public Keyboard {
public:
    explicit XkbKeyboard(const XkbApi& api) : api_(api) {}
    // A copy would release the same objects a second time in its destructor.
    XkbKeyboard(const XkbKeyboard&) = delete;
    XkbKeyboard& operator=(const XkbKeyboard&) = delete;
    // Releases in reverse order of creation. The null checks let it clean up after an open() that
    // stopped halfway.
    ~XkbKeyboard() override {
        if (compose_) api_.xkb_compose_state_unref(compose_);
        if (table_) api_.xkb_compose_table_unref(table_);
        if (state_) api_.xkb_state_unref(state_);
        if (keymap_) api_.xkb_keymap_unref(keymap_);
        if (context_) api_.xkb_context_unref(context_);
        if (connection_) xcb().xcb_disconnect(connection_);
    }

    bool open() {
        if (!xcb().ok) return false;
        // A null display name makes xcb use DISPLAY. xcb_connect returns an object even on
        // failure, so the error is asked for separately and the destructor still disconnects it.
        connection_ = xcb().xcb_connect(nullptr, nullptr);
        if (xcb().xcb_connection_has_error(connection_)) return false;
        if (!api_.xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                              XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return false;
        // The library reports failure as -1; valid device ids are not negative.
        const std::int32_t device = api_.xkb_x11_get_core_keyboard_device_id(connection_);
        if (device < 0) return false;
        context_ = api_.xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context_) return false;
        keymap_ = api_.xkb_x11_keymap_new_from_device(context_, connection_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap_) return false;
        state_ = api_.xkb_x11_state_new_from_device(keymap_, connection_, device);
        if (!state_) return false;
        // Compose is optional: a locale without a table still opens the keyboard, has_compose() is
        // then false, and Poll::key falls back to key_text.
        table_ = api_.xkb_compose_table_new_from_locale(context_, locale_name().c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (table_) compose_ = api_.xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
        return true;
    }

    void update(std::uint32_t depressed, std::uint32_t group) override {
        // An X event state already merges held, latched and locked modifiers, so all of them go in
        // as depressed. The group goes in as the locked layout, the last argument. Each call
        // overwrites the previous state, so missed key events leave no trace.
        api_.xkb_state_update_mask(state_, depressed, 0, 0, 0, 0, group);
    }
    std::uint32_t keysym(std::uint8_t keycode) override { return api_.xkb_state_key_get_one_sym(state_, keycode); }
    char32_t keysym_character(std::uint32_t keysym) override { return api_.xkb_keysym_to_utf32(keysym); }
    std::string keysym_text(std::uint32_t keysym) override {
        char buf[64];
        const int n = api_.xkb_keysym_to_utf8(keysym, buf, sizeof buf);
        // The count from xkb_keysym_to_utf8 includes the terminating NUL: "a" returns 2 and yields
        // one byte. Zero means the keysym has no text and -1 that the buffer is too small.
        return n > 1 ? std::string(buf, static_cast<std::size_t>(n - 1)) : std::string();
    }
    std::string key_text(std::uint8_t keycode) override {
        char buf[128];
        const int n = api_.xkb_state_key_get_utf8(state_, keycode, buf, sizeof buf);
        // Here the count leaves out the NUL and gives the length needed, even if the text was cut.
        // 127 bytes fit, while 128 or more would be truncated, perhaps inside a character, and are
        // dropped.
        return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? std::string(buf, static_cast<std::size_t>(n))
                                                                 : std::string();
    }
    bool has_compose() const override { return compose_ != nullptr; }
    // Needs has_compose() to be true, as compose_ is passed on unchecked. The library ignores
    // modifier keysyms when fed, so pressing Shift in the middle of a sequence does not cancel it.
    ComposeStatus compose_feed(std::uint32_t keysym) override {
        api_.xkb_compose_state_feed(compose_, keysym);
        switch (api_.xkb_compose_state_get_status(compose_)) {
            case XKB_COMPOSE_COMPOSING: return ComposeStatus::Composing;
            case XKB_COMPOSE_COMPOSED: return ComposeStatus::Composed;
            case XKB_COMPOSE_CANCELLED: return ComposeStatus::Cancelled;
            case XKB_COMPOSE_NOTHING: break;
        }
        return ComposeStatus::Nothing;
    }
    std::string composed_text() override {
        char buf[128];
        const int n = api_.xkb_compose_state_get_utf8(compose_, buf, sizeof buf);
        return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? std::string(buf, static_cast<std::size_t>(n))
                                                                 : std::string();
    }
    // Checks for null, unlike compose_feed, because release_held_keys calls it whether or not a
    // compose table was found.
    void compose_reset() override {
        if (compose_) api_.xkb_compose_state_reset(compose_);
    }

private:
    const XkbApi& api_;
    xcb_connection_t* connection_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
};

}  // namespace

// Missing libraries and a failed open give the same error text. On a failed open the unique_ptr
// destroys the half-built keyboard, which closes its connection.
Result<std::unique_ptr<Keyboard>, E> open_xkb_keyboard() {
    const XkbApi& api = xkb_api();
    if (!api.ok) return fail(E::protocol(std::string(kKeymapUnavailable)));
    auto keyboard = std::make_unique<XkbKeyboard>(api);
    if (!keyboard->open()) return fail(E::protocol(std::string(kKeymapUnavailable)));
    return std::unique_ptr<Keyboard>(std::move(keyboard));
}

}  // namespace orrin::ulvar::kit::child
