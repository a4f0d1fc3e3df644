// Any bytes as the portal's answers about the colour scheme: either a whole
// message in libdbus's wire form (first byte odd), or one built from a small
// program (what kind of message, the two strings, how many variants around
// which value). The Read reply and the SettingChanged signal each give dark,
// light or nothing, never stop, and a signal is taken only when it names the
// appearance namespace and the colour-scheme key.
#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "input_bytes.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/ulvar/shell/appearance.hpp"

namespace {

namespace shell = orrin::ulvar::shell;
using shell::fuzz::InputBytes;

void require(bool holds) {
    if (!holds) std::abort();
}

// One of the names the parser looks for, or a few bytes of text.
std::string text(InputBytes& p) {
    static constexpr std::string_view kNames[] = {"org.freedesktop.appearance", "color-scheme",
                                                  "org.freedesktop.appearance.x", "accent-color"};
    const std::uint8_t pick = p.byte();
    if (pick < 0xC0) return std::string(kNames[pick % 4]);
    std::string out;
    for (std::size_t n = p.byte() % 16; n > 0; --n) out.push_back(static_cast<char>(p.byte()));
    if (out.find('\0') != std::string::npos || !orrin::valid_utf8(out)) out = "?";
    return out;
}

// `depth` variants around a value of the program's choosing.
void append_value(DBusMessageIter* into, InputBytes& p, int depth) {
    if (depth > 0) {
        const char* signatures[] = {"v", "u", "i", "s"};
        // The innermost variant holds a basic value, every other one a variant.
        const std::uint8_t inner = depth > 1 ? 0 : static_cast<std::uint8_t>(1 + p.byte() % 3);
        DBusMessageIter variant;
        dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, signatures[inner], &variant);
        if (inner == 0) {
            append_value(&variant, p, depth - 1);
        } else if (inner == 1) {
            const dbus_uint32_t v = p.u32() % 4;
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &v);
        } else if (inner == 2) {
            const dbus_int32_t v = static_cast<dbus_int32_t>(p.u32() % 4);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &v);
        } else {
            const std::string s = text(p);
            const char* c = s.c_str();
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &c);
        }
        dbus_message_iter_close_container(into, &variant);
        return;
    }
    const dbus_uint32_t v = p.u32() % 4;
    dbus_message_iter_append_basic(into, DBUS_TYPE_UINT32, &v);
}

DBusMessage* built(InputBytes& p) {
    const std::uint8_t kind = p.byte();
    DBusMessage* m = nullptr;
    switch (kind % 3) {
        case 0: m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN); break;
        case 1:
            m = dbus_message_new_signal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                        (kind & 4) != 0 ? "SettingsChanged" : "SettingChanged");
            break;
        default:
            m = dbus_message_new(DBUS_MESSAGE_TYPE_ERROR);
            if (m != nullptr) dbus_message_set_error_name(m, "org.freedesktop.DBus.Error.Failed");
            break;
    }
    if (m == nullptr) return nullptr;
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_SIGNAL) dbus_message_set_reply_serial(m, 1);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (int strings = p.byte() % 3; strings > 0; --strings) {
        const std::string s = text(p);
        const char* c = s.c_str();
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &c);
    }
    append_value(&it, p, p.byte() % 6);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    DBusMessage* m = nullptr;
    if ((data[0] & 1) != 0) {
        DBusError error;
        dbus_error_init(&error);
        m = dbus_message_demarshal(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1), &error);
        dbus_error_free(&error);
    } else {
        InputBytes p(data + 1, size - 1);
        m = built(p);
    }
    if (m == nullptr) return 0;
    const auto read = shell::theme_of_read_reply(m);
    require(dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_RETURN || !read);
    if (const auto changed = shell::theme_of_setting_changed(m)) {
        require(dbus_message_is_signal(m, "org.freedesktop.portal.Settings", "SettingChanged"));
        DBusMessageIter it;
        require(dbus_message_iter_init(m, &it));
        const char* ns = nullptr;
        const char* key = nullptr;
        require(dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING);
        dbus_message_iter_get_basic(&it, &ns);
        require(dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING);
        dbus_message_iter_get_basic(&it, &key);
        require(std::strcmp(ns, "org.freedesktop.appearance") == 0 && std::strcmp(key, "color-scheme") == 0);
    }
    dbus_message_unref(m);
    return 0;
}
