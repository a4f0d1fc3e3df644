// Arbitrary URIs through the file URI reader, and arbitrary Response argument
// lists (types and values marshalled by libdbus into a signal) through the
// portal's parser: every input gives a local absolute path, nothing, or one
// of the error texts.
//
// Input: one length byte and that many bytes of URI, then the argument list
// as a small program (a type byte, then its value's bytes; missing bytes read
// as zero).
#include <dbus/dbus.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "orrin/base/utf8.hpp"
#include "orrin/plugin/portal/checks.hpp"
#include "orrin/plugin/portal/chooser.hpp"

namespace {

using namespace orrin::plugin;

// Forward-only cursor over bytes it doesn't own. Every operand comes through byte(), so the order
// of calls is the input format: reordering two reads gives saved inputs another meaning.
class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const noexcept { return at_ >= size_; }
    std::uint8_t byte() noexcept { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() noexcept {
        std::uint32_t v = 0;
        // Least significant byte first: 01 02 00 00 gives 0x0201, which is 513.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
        return v;
    }
    // libdbus takes UTF-8 without zero bytes: other bytes are mapped onto URI-ish characters.
    std::string text() {
        static constexpr std::string_view kAlphabet = "file:/%20azAZ09?#localhost.,;=-_~@[]%2F%00";
        const std::size_t length = byte() % 40;
        std::string out;
        for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(byte()));
        // A zero byte is itself well-formed UTF-8, so it needs its own test; append_text passes a
        // C string and would cut the value there.
        if (out.find('\0') != std::string::npos || !orrin::valid_utf8(out)) {
            // Every character is remapped, not just the offending ones. The table has 42
            // characters, so byte 255 gives index 3, 'e'. The unsigned cast keeps a negative char
            // from becoming a huge index.
            for (char& c : out) c = kAlphabet[static_cast<unsigned char>(c) % kAlphabet.size()];
        }
        return out;
    }
    std::string uri() {
        static constexpr std::string_view kPrefixes[] = {"file://", "file:///", "file://localhost/", "https://", ""};
        // The modulus must equal the number of prefixes, or the index runs past the array.
        const std::string_view prefix = kPrefixes[byte() % 5];
        return std::string(prefix) + text();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void append_text(DBusMessageIter* into, const std::string& value) {
    // For strings, libdbus wants the address of the char pointer, not the pointer itself.
    const char* p = value.c_str();
    dbus_message_iter_append_basic(into, DBUS_TYPE_STRING, &p);
}

void append_u32(DBusMessageIter* into, std::uint32_t value) {
    const dbus_uint32_t v = value;
    dbus_message_iter_append_basic(into, DBUS_TYPE_UINT32, &v);
}

void append_bool(DBusMessageIter* into, bool value) {
    // dbus_bool_t is 32 bits wide, so the address of a C++ bool would have libdbus read beyond it.
    const dbus_bool_t v = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(into, DBUS_TYPE_BOOLEAN, &v);
}

// Between open and close only the child iterator may append. With a count of zero the argument is
// still a typed, empty array.
void append_strings(DBusMessageIter* into, Program& program, std::size_t count, bool uris) {
    DBusMessageIter list;
    dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "s", &list);
    for (std::size_t i = 0; i < count; ++i) append_text(&list, uris ? program.uri() : program.text());
    dbus_message_iter_close_container(into, &list);
}

void append_results(DBusMessageIter* into, Program& program) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "{sv}", &dict);
    const std::size_t entries = program.byte() % 4;
    for (std::size_t i = 0; i < entries; ++i) {
        DBusMessageIter entry, variant;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        // An odd byte gives the key "uris" and reads no text; an even one reads a key from the
        // input. Keys can repeat within one dictionary.
        append_text(&entry, (program.byte() & 1) != 0 ? std::string("uris") : program.text());
        switch (program.byte() % 5) {
            case 0:
                // The signature given here must match what the case then appends.
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
                append_strings(&variant, program, program.byte() % 4, true);
                break;
            case 1:
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
                append_text(&variant, program.uri());
                break;
            case 2:
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "u", &variant);
                append_u32(&variant, program.u32());
                break;
            case 3:
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
                append_bool(&variant, (program.byte() & 1) != 0);
                break;
            default:
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
                append_strings(&variant, program, 0, false);
                break;
        }
        // Each case leaves its variant open for this shared close; containers close innermost
        // first.
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(into, &dict);
}

void check_path(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
}

void check_error(const PortalError& error) {
    // A rejection must carry status 2, and any other error must be invalid_response. So a
    // rejection with status 1 aborts.
    if (error.kind() == PortalErrorKind::rejected ? error.status() != 2
                                                  : error.kind() != PortalErrorKind::invalid_response) {
        std::abort();
    }
    if (error.message().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without this, data[0] would be read out of bounds and size - 1 would wrap around.
    if (size == 0) return 0;
    // The length byte is capped by what follows it. With 10 bytes and a first byte of 3, the URI
    // is bytes 1 to 3 and the program gets the last 6; a first byte of 200 leaves the program
    // empty.
    const std::size_t uri_size = std::min<std::size_t>(data[0], size - 1);
    const auto path = file_uri_to_path(std::string_view(reinterpret_cast<const char*>(data + 1), uri_size));
    if (path) {
        check_path(*path);
    } else {
        check_error(path.error());
    }

    Program program(data + 1 + uri_size, size - 1 - uri_size);
    DBusMessage* signal = dbus_message_new_signal("/org/freedesktop/portal/desktop/request/1_1/brenik_file",
                                                  "org.freedesktop.portal.Request", "Response");
    if (signal == nullptr) return 0;
    DBusMessageIter args;
    dbus_message_iter_init_append(signal, &args);
    // At most six arguments. The end is tested only between them, so one that has begun is
    // completed with zeros.
    for (int i = 0; i < 6 && !program.done(); ++i) {
        switch (program.byte() % 6) {
            case 0: append_u32(&args, program.u32()); break;
            case 1: append_text(&args, program.text()); break;
            case 2: append_bool(&args, (program.byte() & 1) != 0); break;
            case 3: append_results(&args, program); break;
            case 4: append_strings(&args, program, program.byte() % 3, true); break;
            default: {
                const dbus_int32_t v = static_cast<dbus_int32_t>(program.u32());
                dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &v);
                break;
            }
        }
    }
    const auto outcome = parse_portal_response(signal);
    if (outcome) {
        // Two layers: the parse succeeded, and it may still hold no path, which is also a valid
        // answer.
        if (*outcome) check_path(**outcome);
    } else {
        check_error(outcome.error());
    }
    dbus_message_unref(signal);
    return 0;
}
