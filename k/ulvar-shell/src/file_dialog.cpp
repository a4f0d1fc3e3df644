/*
 * Shows the desktop portal's open or save dialog and blocks until the user has answered. Each
 * request opens its own private bus connection, subscribes to the portal's `Response` signal,
 * sends the call, and dispatches messages until `take_response` accepts the matching one. The
 * result is a path, an empty optional for a cancelled dialog or an answer without one usable path,
 * or an error when the bus or the portal fails. Small owner types release errors, messages and the
 * connection on every early return.
 */
#include "orrin/ulvar/shell/file_dialog.hpp"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "orrin/base/file_uri.hpp"
#include "orrin/base/utf8.hpp"

namespace orrin::ulvar::shell {

namespace {

// Limits each call that waits for a reply. Hello, AddMatch and the dialog call make three, so up
// to 1500 ms can pass before the wait for the user begins.
constexpr int kRoundTripMs = 500;
// The longest one pass of the wait loop sleeps, not a limit on the dialog.
constexpr int kWaitSliceMs = 50;
constexpr const char* kDesktop = "org.freedesktop.portal.Desktop";
constexpr const char* kDesktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// The path to listen on is taken from the portal's reply, not built from this token.
constexpr const char* kToken = "orrin_vale_dialog";

// Holds references and pointers to the caller's request, so it must not outlive it. A null
// `current_name` leaves that option out of the message.
struct DialogCall {
    const char* method;
    const std::string& title;
    const std::vector<FileDialogFilter>& filters;
    bool directory;
    const std::string* current_name;
};

// Prefers the readable message, then the error's name. Both are null when libdbus never filled the
// error in.
FileDialogError bus_failure(const DBusError& error) {
    if (error.message != nullptr) return FileDialogError::unavailable(error.message);
    return FileDialogError::unavailable(error.name != nullptr ? error.name : "unknown D-Bus failure");
}

// Not copyable, because two copies would free the same strings.
struct ErrorScope {
    DBusError error;
    ErrorScope() { dbus_error_init(&error); }
    ~ErrorScope() { dbus_error_free(&error); }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;
};

// Owns one reference, or none when null. Moving empties the source, so the message is released
// once even when it is returned through a `Result`.
struct MessageRef {
    DBusMessage* message;
    explicit MessageRef(DBusMessage* m) noexcept : message(m) {}
    MessageRef(MessageRef&& other) noexcept : message(std::exchange(other.message, nullptr)) {}
    ~MessageRef() {
        if (message != nullptr) dbus_message_unref(message);
    }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
};

// Closing is right only because the connection is private; a shared one must not be closed by its
// users.
struct ConnectionRef {
    DBusConnection* connection;
    explicit ConnectionRef(DBusConnection* c) noexcept : connection(c) {}
    ~ConnectionRef() {
        if (connection != nullptr) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
    ConnectionRef(const ConnectionRef&) = delete;
    ConnectionRef& operator=(const ConnectionRef&) = delete;
};

// Builds an a{sv} entry; every append is checked once at the end through `ok`.
struct OptionWriter {
    bool ok = true;

    // libdbus takes the address of the `char` pointer, not the pointer itself. Once `ok` is false
    // nothing more is appended.
    void string(DBusMessageIter* into, const std::string& text) {
        const char* p = text.c_str();
        ok = ok && dbus_message_iter_append_basic(into, DBUS_TYPE_STRING, &p);
    }
    // Opens a container in `outer`, lets `body` fill it and closes it again. After any failure
    // `body` is no longer run, so callers can nest these calls without checking each one.
    template <class Body>
    void open(DBusMessageIter* outer, int type, const char* signature, Body&& body) {
        DBusMessageIter inner;
        if (!ok || !dbus_message_iter_open_container(outer, type, signature, &inner)) {
            ok = false;
            return;
        }
        body(&inner);
        // A container that was opened must be either closed or abandoned; a half-filled one is
        // abandoned, since its contents may not match its signature.
        if (!ok) {
            dbus_message_iter_abandon_container(outer, &inner);
            return;
        }
        ok = dbus_message_iter_close_container(outer, &inner);
    }
    // Writes the key and then the value inside a variant. `flag(dict, "modal", true)` gives the
    // entry "modal" → variant of boolean true. `body` must append exactly one value of type
    // `signature`.
    template <class Body>
    void entry(DBusMessageIter* dict, const char* key, const char* signature, Body&& body) {
        open(dict, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter* e) {
            string(e, key);
            open(e, DBUS_TYPE_VARIANT, signature, body);
        });
    }
    void flag(DBusMessageIter* dict, const char* key, bool value) {
        entry(dict, key, "b", [&](DBusMessageIter* v) {
            // A D-Bus boolean is read from a 32-bit `dbus_bool_t`, so the address of a C++ `bool`
            // would not do.
            const dbus_bool_t b = value ? TRUE : FALSE;
            ok = ok && dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &b);
        });
    }
};

// `c_str()` would cut the text at an embedded NUL, and D-Bus strings must be valid UTF-8.
bool bus_string(std::string_view text) { return text.find('\0') == std::string_view::npos && valid_utf8(text); }

// The method call, or nothing when a text cannot travel as a D-Bus string.
DBusMessage* dialog_message(const DialogCall& call) {
    // All texts are checked before anything is built, because libdbus treats invalid UTF-8 as a
    // programming error and not as a failure to report.
    bool texts = bus_string(call.title) && (call.current_name == nullptr || bus_string(*call.current_name));
    for (const FileDialogFilter& f : call.filters) {
        texts = texts && bus_string(f.label);
        for (const std::string& e : f.extensions) texts = texts && bus_string(e);
    }
    if (!texts) return nullptr;
    DBusMessage* m = dbus_message_new_method_call(kDesktop, kDesktopPath, kChooser, call.method);
    if (m == nullptr) return nullptr;
    DBusMessageIter args;
    dbus_message_iter_init_append(m, &args);
    OptionWriter w;
    w.string(&args, "");  // no parent window handle
    w.string(&args, call.title);
    w.open(&args, DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter* dict) {
        w.entry(dict, "handle_token", "s", [&](DBusMessageIter* v) { w.string(v, kToken); });
        w.flag(dict, "modal", true);
        if (call.directory) w.flag(dict, "directory", true);
        if (call.current_name != nullptr) {
            w.entry(dict, "current_name", "s", [&](DBusMessageIter* v) { w.string(v, *call.current_name); });
        }
        // Leaves only this lambda: the options array is still closed, just without a "filters"
        // entry.
        if (call.filters.empty()) return;
        w.entry(dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
            w.open(v, DBUS_TYPE_ARRAY, "(sa(us))", [&](DBusMessageIter* list) {
                // A filter "Images" with extensions png and jpg becomes ("Images", [(0, "*.png"),
                // (0, "*.jpg")]).
                for (const FileDialogFilter& f : call.filters) {
                    w.open(list, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter* s) {
                        w.string(s, f.label);
                        w.open(s, DBUS_TYPE_ARRAY, "(us)", [&](DBusMessageIter* globs) {
                            for (const std::string& e : f.extensions) {
                                w.open(globs, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter* g) {
                                    const dbus_uint32_t glob = 0;
                                    w.ok = w.ok && dbus_message_iter_append_basic(g, DBUS_TYPE_UINT32, &glob);
                                    w.string(g, "*." + e);
                                });
                            }
                        });
                    });
                }
            });
        });
    });
    // The one check for all appends above; an incomplete message is released instead of sent.
    if (!w.ok) {
        dbus_message_unref(m);
        return nullptr;
    }
    return m;
}

// The first `Response` on `handle` from `sender`; every other message is dropped.
struct Awaited {
    std::string sender;
    std::string handle;
    // Kept apart from `path`, because a cancelled dialog is answered and yet has no path.
    bool answered = false;
    std::optional<std::string> path;
};

// Called by libdbus from within the dispatch in `run_dialog`, with that function's `Awaited` as
// `data`. Declared noexcept because no exception may pass through C code.
DBusHandlerResult take_response(DBusConnection*, DBusMessage* message, void* data) noexcept {
    auto* awaited = static_cast<Awaited*>(data);
    if (awaited->answered || !dbus_message_is_signal(message, kRequest, "Response")) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* sender = dbus_message_get_sender(message);
    const char* path = dbus_message_get_path(message);
    // Anyone on the bus may send this signal: only the portal's own counts.
    if (sender == nullptr || path == nullptr || awaited->sender != sender || awaited->handle != path) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    try {
        awaited->path = file_dialog_response_path(message);
    } catch (...) {
        awaited->path.reset();  // out of memory: as cancelled, nothing unwinds through libdbus
    }
    // Set for a cancelled or unreadable answer as well, otherwise the wait would go on after the
    // dialog has closed.
    awaited->answered = true;
    return DBUS_HANDLER_RESULT_HANDLED;
}

FileDialogAnswer run_dialog(const std::string& configured, const DialogCall& call) {
    std::string address = configured;
    if (address.empty()) {
        const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (env == nullptr || env[0] == '\0') return fail(FileDialogError::unavailable("no session bus"));
        address = env;
    }
    ErrorScope opening;
    ConnectionRef bus(dbus_connection_open_private(address.c_str(), &opening.error));
    if (bus.connection == nullptr) return fail(bus_failure(opening.error));
    dbus_connection_set_exit_on_disconnect(bus.connection, FALSE);

    // Hello and AddMatch by hand: libdbus's own helpers wait 25 s.
    const auto bus_call = [&](const char* member, const char* argument) -> Result<MessageRef, FileDialogError> {
        DBusMessage* m = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", member);
        if (m == nullptr) return fail(FileDialogError::unavailable("out of memory"));
        MessageRef request(m);
        if (argument != nullptr && !dbus_message_append_args(m, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
            return fail(FileDialogError::unavailable("out of memory"));
        }
        ErrorScope e;
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus.connection, m, kRoundTripMs, &e.error);
        if (reply == nullptr) return fail(bus_failure(e.error));
        return MessageRef(reply);
    };
    {
        // The bus requires Hello to be the first call on a connection. The unique name is checked
        // for but not kept.
        ORRIN_ASSIGN_OR_RETURN(const MessageRef hello, bus_call("Hello", nullptr));
        const char* unique = nullptr;
        if (!dbus_message_get_args(hello.message, nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID)) {
            return fail(FileDialogError::unavailable("the bus gave no unique name"));
        }
    }
    // Subscribed before the dialog is asked for, so that even an immediate answer is delivered.
    // The rule names no sender; `take_response` checks that.
    ORRIN_TRY(bus_call("AddMatch", "type='signal',interface='org.freedesktop.portal.Request',member='Response'"));

    DBusMessage* request = dialog_message(call);
    if (request == nullptr) return fail(FileDialogError::unavailable("the dialog request could not be built"));
    const MessageRef owned_request(request);
    ErrorScope calling;
    // This reply comes when the portal has accepted the request and carries the request's object
    // path, not the user's choice.
    const MessageRef reply(
        dbus_connection_send_with_reply_and_block(bus.connection, request, kRoundTripMs, &calling.error));
    if (reply.message == nullptr) return fail(bus_failure(calling.error));
    const char* handle = nullptr;
    // The bus stamps messages with the sender's unique name, so this can be compared with the
    // signal's sender although the call went to the well-known name.
    const char* sender = dbus_message_get_sender(reply.message);
    if (!dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) ||
        sender == nullptr) {
        return std::optional<std::string>();  // not a portal's answer: as cancelled
    }
    Awaited awaited{sender, handle, false, std::nullopt};
    // A `Response` that arrived during the call above is still queued, since the blocking call
    // does not dispatch other messages, and it reaches the filter in the loop below.
    if (!dbus_connection_add_filter(bus.connection, take_response, &awaited, nullptr)) {
        return fail(FileDialogError::unavailable("out of memory"));
    }
    // The user may take as long as they like; a closed bus ends the wait.
    bool open = true;
    while (!awaited.answered && open) open = dbus_connection_read_write_dispatch(bus.connection, kWaitSliceMs);
    // The filter points at the local `awaited`, so it is removed before that goes out of scope.
    dbus_connection_remove_filter(bus.connection, take_response, &awaited);
    if (!awaited.answered) return fail(FileDialogError::unavailable("the session bus connection was closed"));
    return std::move(awaited.path);
}

}  // namespace

// Expects a uint32 status followed by a dictionary of results, and returns the single file under
// "uris". Everything else, from a non-zero status to an empty list, gives no path.
std::optional<std::string> file_dialog_response_path(DBusMessage* response) {
    DBusMessageIter args;
    if (!dbus_message_iter_init(response, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) {
        return std::nullopt;
    }
    // Starts as a non-zero, unsuccessful status.
    dbus_uint32_t status = 1;
    dbus_message_iter_get_basic(&args, &status);
    if (status != 0 || !dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&args) != DBUS_TYPE_DICT_ENTRY) {
        return std::nullopt;
    }
    DBusMessageIter results;
    dbus_message_iter_recurse(&args, &results);
    // `entry` is a separate iterator, so `continue` skips an unrelated key without disturbing the
    // walk over the dictionary.
    for (; dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&results)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&results, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        // The order matters: the key is compared first, then `dbus_message_iter_next` moves on to
        // the value whose type is tested.
        if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
            continue;
        }
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY ||
            dbus_message_iter_get_element_type(&value) != DBUS_TYPE_STRING) {
            return std::nullopt;
        }
        DBusMessageIter uris;
        dbus_message_iter_recurse(&value, &uris);
        // An empty array has no string at its first position and ends here.
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return std::nullopt;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        // A single choice answered with several files is no answer.
        if (dbus_message_iter_next(&uris)) return std::nullopt;
        auto path = file_uri_to_local_path(uri);
        if (!path) return std::nullopt;
        return std::move(*path);
    }
    return std::nullopt;
}

// The temporary `DialogCall` lives until `run_dialog` returns, which covers the whole wait.
FileDialogAnswer PortalFileDialogs::open_file(const OpenFileRequest& request) {
    return run_dialog(address_, DialogCall{"OpenFile", request.title, request.filters, request.directory, nullptr});
}

// The suggested name is sent even when it is empty.
FileDialogAnswer PortalFileDialogs::save_file(const SaveFileRequest& request) {
    return run_dialog(address_, DialogCall{"SaveFile", request.title, request.filters, false, &request.current_name});
}

}  // namespace orrin::ulvar::shell
