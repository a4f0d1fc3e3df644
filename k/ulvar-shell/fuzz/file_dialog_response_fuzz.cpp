// Any bytes as a FileChooser Response's status, results keys and `uris`:
// the answer is an absolute path without a zero byte, or nothing.
#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/file_uri.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/ulvar/shell/file_dialog.hpp"

namespace {

// Ends the process on a bad path, since an abort is how the fuzzer learns that an input broke the
// rule.
void check_path(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
}

// The pieces between newlines that libdbus carries as strings.
std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> out;
    // The `out.empty()` half lets empty input make one pass. A trailing newline adds no empty
    // piece once something was kept: "a\n" gives just "a". The result can still be empty, as when
    // the only piece is not valid UTF-8.
    while (!text.empty() || out.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        // libdbus takes strings as zero-ended UTF-8, so a piece that breaks either rule is
        // dropped, not cut short.
        if (piece.find('\0') == std::string_view::npos && orrin::valid_utf8(piece)) out.emplace_back(piece);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes steer the message; without them `size - 2` would wrap round.
    if (size < 2) return 0;
    const dbus_uint32_t status = data[0] % 4;
    const unsigned shape = data[1];
    const std::vector<std::string> parts = pieces(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    // Each piece also goes straight to the URI converter, whatever message is built below.
    for (const std::string& p : parts) {
        if (const auto path = orrin::file_uri_to_local_path(p)) check_path(*path);
    }

    DBusMessage* m = dbus_message_new_signal("/org/freedesktop/portal/desktop/request/1_1/orrin_vale_dialog",
                                             "org.freedesktop.portal.Request", "Response");
    if (m == nullptr) return 0;
    DBusMessageIter it, dict, entry, variant, list;
    dbus_message_iter_init_append(m, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &status);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The first piece is a key; shape bit 0 makes it "uris" instead, bit 1
    // gives the value the wrong type.
    std::size_t next = 0;
    // `next` moves on only when a piece serves as the key. With three pieces, shape 1 lists all
    // three under "uris", while shape 0 takes the first as key and lists the other two.
    const std::string key = (shape & 1) != 0 || parts.empty() ? "uris" : parts[next++];
    const char* key_text = key.c_str();
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key_text);
    if ((shape & 2) != 0) {
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "u", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &status);
    } else {
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
        for (; next < parts.size(); ++next) {
            const char* uri = parts[next].c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &uri);
        }
        dbus_message_iter_close_container(&variant, &list);
    }
    // Containers close innermost first, each against the iterator that opened it.
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
    dbus_message_iter_close_container(&it, &dict);

    if (const auto path = orrin::ulvar::shell::file_dialog_response_path(m)) {
        // A path may come only with status 0; statuses 1 to 3 must give nothing.
        if (status != 0) std::abort();
        check_path(*path);
    }
    dbus_message_unref(m);
    return 0;
}
