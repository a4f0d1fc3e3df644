// Revealing the downloaded file: the file manager's ShowItems on the session
// bus, else xdg-open on the file's folder, started without a shell.
#include <dbus/dbus.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "orrin/base/format.hpp"
#include "orrin/update/ui/driver.hpp"

// Checks that the path names a regular file, resolves it to an absolute path, and asks a file
// manager over D-Bus to show it. If that request fails for whatever reason, its error text is
// dropped and the parent folder is opened instead, so a caller sees errors from the first checks
// or from xdg-open, not from the bus. Both ways block the calling thread: the bus call until its
// reply or timeout, the spawned program until it exits.
extern char** environ;

namespace orrin::update {
namespace {

// A file manager that does not answer delays the folder fallback by this long.
constexpr int kShowItemsTimeoutMs = 5000;

// RFC 8089: unreserved bytes and "/" as they are, the rest percent-encoded.
std::string file_uri(const std::string& absolute) {
    std::string uri = "file://";
    // Bytes are taken as unsigned, so those above 0x7F format as two hex digits and not as
    // negative numbers: a UTF-8 "é" becomes "%C3%A9".
    for (unsigned char c : absolute) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri += fmt::format("%{:02X}", c);
        }
    }
    return uri;
}

// libdbus wants a private connection closed before its last reference goes; dropping the reference
// alone is not enough.
struct ConnectionCloser {
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};

// A private connection, so closing it never disturbs another user of the bus.
Status<std::string> show_items(const std::string& uri, const std::optional<std::string>& bus_address) {
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* raw = nullptr;
    if (bus_address) {
        raw = dbus_connection_open_private(bus_address->c_str(), &error);
        // Opening by address makes just the transport. The bus accepts calls after registration,
        // which dbus_bus_get_private in the other branch does by itself. No smart pointer owns the
        // connection yet, so a failure here closes it by hand.
        if (raw != nullptr && !dbus_bus_register(raw, &error)) {
            dbus_connection_close(raw);
            dbus_connection_unref(raw);
            raw = nullptr;
        }
    } else {
        raw = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    }
    if (raw == nullptr) {
        // The message belongs to the DBusError, so it is copied before the error is freed.
        std::string text = dbus_error_is_set(&error) ? error.message : "no session bus";
        dbus_error_free(&error);
        return fail(std::move(text));
    }
    // Connections registered with a bus start with exit-on-disconnect set; left on, losing the bus
    // would end the whole process.
    dbus_connection_set_exit_on_disconnect(raw, false);
    std::unique_ptr<DBusConnection, ConnectionCloser> connection(raw);
    std::unique_ptr<DBusMessage, MessageUnref> call(dbus_message_new_method_call(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems"));
    if (!call) return fail(std::string("out of memory"));
    const char* item = uri.c_str();
    const char** items = &item;
    const char* startup_id = "";
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &items, 1, DBUS_TYPE_STRING,
                                  &startup_id, DBUS_TYPE_INVALID)) {
        return fail(std::string("out of memory"));
    }
    std::unique_ptr<DBusMessage, MessageUnref> reply(
        dbus_connection_send_with_reply_and_block(connection.get(), call.get(), kShowItemsTimeoutMs, &error));
    // An error reply from the bus also arrives as null with the error set, so a missing file
    // manager ends here as well.
    if (!reply) {
        std::string text = dbus_error_is_set(&error) ? error.message : "no reply";
        dbus_error_free(&error);
        return fail(std::move(text));
    }
    return {};
}

// xdg-open with one argument, found on PATH; its exit status decides.
Status<UpdateError> open_folder(const std::string& folder) {
    char program[] = "xdg-open";
    std::string argument = folder;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = -1;
    const int started = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself and does not report through errno.
    if (started != 0)
        return fail(UpdateError::os_text(fmt::format("xdg-open: {}", UpdateError::os(started).message())));
    int status = 0;
    // A signal may interrupt the wait; retrying keeps the child from being left unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return fail(UpdateError::os(errno));
    }
    // An exit status of 4 is reported as 4, a death by signal as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail(UpdateError::os_text(
            fmt::format("xdg-open failed with status {}", WIFEXITED(status) ? WEXITSTATUS(status) : -1)));
    }
    return {};
}

}  // namespace

Status<UpdateError> reveal_in_file_manager(const std::filesystem::path& path) {
    return reveal_in_file_manager(path, RevealOptions{});
}

Status<UpdateError> reveal_in_file_manager(const std::filesystem::path& path, const RevealOptions& options) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes; a folder is refused below.
    if (stat(path.c_str(), &st) != 0) return fail(UpdateError::os(errno, path.string()));
    if (!S_ISREG(st.st_mode)) return fail(UpdateError::kit(text::kRevealNotRegular));
    // realpath allocates the result with malloc, hence std::free. Links are resolved too, so the
    // item shown is the link's target in its own folder.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return fail(UpdateError::os(errno, path.string()));
    const std::string absolute(resolved.get());
    if (auto shown = show_items(file_uri(absolute), options.bus_address); shown) return {};
    // For "/home/u/Downloads/app.run" this opens "/home/u/Downloads". The path starts with a
    // slash, so xdg-open cannot take it for an option.
    return open_folder(std::filesystem::path(absolute).parent_path().string());
}

}  // namespace orrin::update
