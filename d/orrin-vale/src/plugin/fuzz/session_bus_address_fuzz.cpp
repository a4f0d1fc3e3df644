// Any bytes as DBUS_SESSION_BUS_ADDRESS through the file chooser's address
// check. An accepted address is one Unix address: "unix:", fields of a key
// and a non-empty value, one of path or abstract, guid at most once; libdbus
// either refuses it or reads it as exactly that entry, so the connection can
// only ever go to the one local socket it names.
#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/plugin/portal/checks.hpp"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// What libdbus makes of an accepted address.
void check_libdbus_reading(const std::string& address) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    if (!dbus_parse_address(address.c_str(), &entries, &count, &error)) {
        dbus_error_free(&error);
        return;
    }
    require(count == 1);
    require(std::string_view(dbus_address_entry_get_method(entries[0])) == "unix");
    const char* path = dbus_address_entry_get_value(entries[0], "path");
    const char* abstract = dbus_address_entry_get_value(entries[0], "abstract");
    require((path == nullptr) != (abstract == nullptr));
    for (const char* other : {"tmpdir", "dir", "runtime", "host", "port", "family", "bind"}) {
        require(dbus_address_entry_get_value(entries[0], other) == nullptr);
    }
    dbus_address_entries_free(entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    const auto checked = orrin::plugin::check_session_bus_address(address);
    if (!checked) {
        require(!checked.error().message().empty());
        return 0;
    }
    require(address.starts_with("unix:") && address.find(';') == std::string_view::npos &&
            address.find('\0') == std::string_view::npos);
    std::size_t endpoints = 0;
    std::size_t guids = 0;
    std::string_view rest = address.substr(5);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view field = rest.substr(0, comma);
        const std::size_t equals = field.find('=');
        require(equals != std::string_view::npos && equals + 1 < field.size());
        const std::string_view key = field.substr(0, equals);
        endpoints += key == "path" || key == "abstract" ? 1 : 0;
        guids += key == "guid" ? 1 : 0;
        require(key == "path" || key == "abstract" || key == "guid");
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    require(endpoints == 1 && guids <= 1);
    check_libdbus_reading(std::string(address));
    return 0;
}
