/*
 * Asks the desktop portal over D-Bus for one file and blocks the calling thread until there is an
 * answer, a failure or a cancel. `open_file` opens a private connection, says Hello, subscribes to
 * `Response` signals and only then sends OpenFile; `wait_for_response` pumps the connection until
 * the filter has parsed a matching signal. The request path is predicted from the unique name, so
 * a dialog can be closed even when no usable handle came back. Small owner types release messages,
 * errors, filter and connection on each return path. A cancel yields an empty `ChosenFile`, as a
 * dismissed dialog does, not an error.
 */
#include "orrin/plugin/portal/chooser.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "orrin/base/utf8.hpp"
#include "orrin/plugin/portal/checks.hpp"

namespace orrin::plugin {

namespace {

// Bounds each blocking call separately. The cancel flag is not looked at during such a call, so a
// cancel can go unnoticed for up to this long.
constexpr int kCallTimeoutMs = 500;
// Longest sleep of one pass of the wait loop before it looks at the cancel flag again.
constexpr int kWaitSliceMs = 25;
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr std::string_view kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
// The rule names no sender and covers the whole request namespace, so it can let other requests'
// signals in; `receive_response` narrows them by sender and handle.
constexpr const char* kResponseMatch =
    "type='signal',interface='org.freedesktop.portal.Request',member='Response',"
    "path_namespace='/org/freedesktop/portal/desktop/request'";

PortalError bad_request(PortalRequestDetail detail) { return PortalError::invalid_request(detail); }
PortalError bad_response(PortalResponseDetail detail) { return PortalError::invalid_response(detail); }

// Owns a `DBusError`, which libdbus requires to be initialised before use and freed afterwards.
// Copying is off because two copies would free the same strings.
class BusError {
public:
    BusError() { dbus_error_init(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { dbus_error_free(&error_); }
    DBusError* get() noexcept { return &error_; }
    // Falls back from the message to the error name to a fixed text, so no null pointer reaches
    // the error's string.
    PortalError unavailable() const {
        if (error_.message != nullptr) return PortalError::unavailable(error_.message);
        return PortalError::unavailable(error_.name != nullptr ? error_.name : "unknown D-Bus failure");
    }

private:
    DBusError error_;
};

// Owns one reference to a message. Null is allowed: callers wrap a fresh allocation first and test
// `get()` afterwards. A move empties the source, so the reference is dropped once.
class Message {
public:
    explicit Message(DBusMessage* message) noexcept : message_(message) {}
    Message(Message&& other) noexcept : message_(std::exchange(other.message_, nullptr)) {}
    Message& operator=(Message&&) = delete;
    ~Message() {
        if (message_ != nullptr) dbus_message_unref(message_);
    }
    DBusMessage* get() const noexcept { return message_; }

private:
    DBusMessage* message_;
};

// Closed and released on every return of the call that opened it.
class PrivateConnection {
public:
    // The pointer must not be null, since the destructor uses it unchecked; `open_file` tests it
    // first.
    explicit PrivateConnection(DBusConnection* connection) noexcept : connection_(connection) {}
    PrivateConnection(const PrivateConnection&) = delete;
    PrivateConnection& operator=(const PrivateConnection&) = delete;
    ~PrivateConnection() {
        // libdbus wants a private connection closed before its last reference is dropped; unref
        // alone does not disconnect it.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    DBusConnection* get() const noexcept { return connection_; }

private:
    DBusConnection* connection_;
};

// A string argument libdbus takes: UTF-8 without a zero byte.
bool bus_text(std::string_view text) noexcept { return text.find('\0') == std::string_view::npos && valid_utf8(text); }

// A null reply covers a timeout, a lost connection and an error reply alike, with the reason in
// `error`. A successful result therefore holds a real message. The request stays owned by the
// caller.
Result<Message, PortalError> call(DBusConnection* connection, DBusMessage* request) {
    BusError error;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, request, kCallTimeoutMs, error.get());
    if (reply == nullptr) return fail(error.unavailable());
    return Message(reply);
}

Result<Message, PortalError> call_bus(DBusConnection* connection, const char* member, const char* argument) {
    Message request(dbus_message_new_method_call(kBusName, kBusPath, kBusName, member));
    // A null `argument` sends the call without arguments, as Hello needs. libdbus takes the
    // address of the string pointer, hence `&argument`.
    if (request.get() == nullptr || (argument != nullptr && !dbus_message_append_args(request.get(), DBUS_TYPE_STRING,
                                                                                      &argument, DBUS_TYPE_INVALID))) {
        return fail(PortalError::unavailable("out of memory"));
    }
    return call(connection, request.get());
}

// Asks the portal to drop its dialog; what it answers does not matter.
void send_close(DBusConnection* connection, const char* destination, const std::string& handle) {
    // Works on a best-effort basis: failures are dropped, because the caller already has its own
    // result to return. It still blocks for a reply, so a cancelled call may return up to one call
    // timeout later.
    Message request(dbus_message_new_method_call(destination, handle.c_str(), kRequestInterface, "Close"));
    if (request.get() == nullptr) return;
    BusError error;
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, request.get(), kCallTimeoutMs, error.get());
    if (reply != nullptr) dbus_message_unref(reply);
}

// Appends through libdbus; false when it refused (out of memory).
class Writer {
public:
    explicit Writer(DBusMessageIter* iter) noexcept : iter_(iter) {}
    // `ok_` only goes from true to false, and each append tests it first. One check at the end
    // thus covers a whole chain of writes.
    bool ok() const noexcept { return ok_; }

    void text(DBusMessageIter* into, const std::string& value) {
        const char* p = value.c_str();
        ok_ = ok_ && dbus_message_iter_append_basic(into, DBUS_TYPE_STRING, &p);
    }
    void boolean(DBusMessageIter* into, bool value) {
        // libdbus reads a 32-bit `dbus_bool_t` through the pointer, so the address of a one-byte
        // `bool` would make it read past the value.
        const dbus_bool_t v = value ? TRUE : FALSE;
        ok_ = ok_ && dbus_message_iter_append_basic(into, DBUS_TYPE_BOOLEAN, &v);
    }
    void u32(DBusMessageIter* into, std::uint32_t value) {
        const dbus_uint32_t v = value;
        ok_ = ok_ && dbus_message_iter_append_basic(into, DBUS_TYPE_UINT32, &v);
    }
    void c_bytes(DBusMessageIter* into, const std::string& value) {
        const char* data = value.c_str();
        // The extra byte is the terminator that `c_str()` supplies: "/tmp" goes out as 5 bytes.
        ok_ = ok_ &&
              dbus_message_iter_append_fixed_array(into, DBUS_TYPE_BYTE, &data, static_cast<int>(value.size() + 1));
    }
    // Opens `type` inside `outer`, runs `body` on it and closes it.
    template <class Body>
    void container(DBusMessageIter* outer, int type, const char* signature, Body&& body) {
        if (!ok_) return;
        DBusMessageIter inner;
        // After a failed open there is no inner container, so it is neither closed nor abandoned.
        if (!dbus_message_iter_open_container(outer, type, signature, &inner)) {
            ok_ = false;
            return;
        }
        body(&inner);
        if (!ok_) {
            // A container whose body failed is incomplete and must be abandoned rather than
            // closed; the failure then passes outwards through each enclosing container.
            dbus_message_iter_abandon_container(outer, &inner);
            return;
        }
        ok_ = dbus_message_iter_close_container(outer, &inner);
    }
    // One a{sv} entry.
    template <class Body>
    void entry(DBusMessageIter* dict, const char* key, const char* signature, Body&& body) {
        // libdbus takes a contained signature for arrays and variants only; dict entries and
        // structs pass null.
        container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter* e) {
            text(e, key);
            container(e, DBUS_TYPE_VARIANT, signature, body);
        });
    }
    DBusMessageIter* root() const noexcept { return iter_; }

private:
    DBusMessageIter* iter_;
    bool ok_ = true;
};

// Without a window the result is empty, which tells the portal there is no parent. Digits are
// taken from the low end and put in front: 0x1a yields 'a', then '1', giving "x11:1a". Zero would
// leave a bare "x11:", which is why `open_file` refuses it beforehand.
std::string parent_window_text(std::optional<std::uint32_t> window) {
    if (!window) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    for (std::uint32_t v = *window; v != 0; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xF]);
    return "x11:" + digits;
}

Result<Message, PortalError> open_file_request(const FileChooserOptions& options,
                                               std::optional<std::uint32_t> parent_window) {
    Message request(dbus_message_new_method_call(kPortalName, kPortalPath, kChooserInterface, "OpenFile"));
    if (request.get() == nullptr) return fail(bad_request(PortalRequestDetail::portal_destination));
    const std::vector<PortalFilterPatterns> filters = portal_filter_patterns(options);
    const std::string title(options.title_or_default());
    // Texts libdbus would refuse: the message cannot be built for that destination.
    bool texts = bus_text(title);
    for (const PortalFilterPatterns& f : filters) texts = texts && bus_text(f.label);
    if (!texts) return fail(bad_request(PortalRequestDetail::portal_destination));
    // The folder travels as bytes, so it need not be UTF-8, but a zero byte inside it would cut
    // the path short for a reader of C strings.
    if (const auto& folder = options.current_folder(); folder && folder->find('\0') != std::string::npos) {
        return fail(bad_request(PortalRequestDetail::folder_zero_byte));
    }

    DBusMessageIter args;
    dbus_message_iter_init_append(request.get(), &args);
    Writer w(&args);
    // OpenFile takes its arguments in this order: parent window, title, then the a{sv} options.
    w.text(&args, parent_window_text(parent_window));
    w.text(&args, title);
    w.container(&args, DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter* dict) {
        // The portal builds the request path from this token, so it must be the same constant that
        // `portal_request_path` appends; otherwise a Close to the predicted path would miss the
        // dialog.
        w.entry(dict, "handle_token", "s", [&](DBusMessageIter* v) { w.text(v, std::string(kPortalHandleToken)); });
        w.entry(dict, "multiple", "b", [&](DBusMessageIter* v) { w.boolean(v, false); });
        w.entry(dict, "modal", "b", [&](DBusMessageIter* v) { w.boolean(v, true); });
        // With no filters the option is left out instead of being sent as an empty array.
        if (!filters.empty()) {
            w.entry(dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
                w.container(v, DBUS_TYPE_ARRAY, "(sa(us))", [&](DBusMessageIter* list) {
                    for (const PortalFilterPatterns& f : filters) {
                        w.container(list, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter* s) {
                            w.text(s, f.label);
                            w.container(s, DBUS_TYPE_ARRAY, "(us)", [&](DBusMessageIter* patterns) {
                                for (const std::string& pattern : f.patterns) {
                                    w.container(patterns, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter* p) {
                                        w.u32(p, 0);  // a glob, not a MIME type
                                        w.text(p, pattern);
                                    });
                                }
                            });
                        });
                    }
                });
            });
        }
        if (const auto& folder = options.current_folder()) {
            w.entry(dict, "current_folder", "ay", [&](DBusMessageIter* v) {
                // The portal reads a C string: the path's bytes and one zero byte.
                w.container(v, DBUS_TYPE_ARRAY, "y", [&](DBusMessageIter* bytes) { w.c_bytes(bytes, *folder); });
            });
        }
    });
    if (!w.ok()) return fail(PortalError::unavailable("out of memory"));
    return request;
}

// What the local filter hands to the waiting call: the first `Response` of
// the pinned sender on the request's handle.
struct ResponseReceiver {
    // The portal's unique name as taken from the OpenFile reply, not the well-known name: signals
    // carry the unique name as their sender.
    std::string sender;
    std::string handle;
    std::optional<Result<ChosenFile, PortalError>> outcome;
    // Set when parsing threw, so the wait ends instead of looking for an outcome that will not
    // come.
    bool stopped = false;
};

// Runs inside the dispatch call of `wait_for_response`, on the same thread, so the receiver needs
// no lock. Signals that do not match are passed on as not handled.
DBusHandlerResult receive_response(DBusConnection*, DBusMessage* message, void* data) noexcept {
    auto* receiver = static_cast<ResponseReceiver*>(data);
    // Once there is an outcome or a stop, later signals are ignored, so a second `Response` cannot
    // replace the first.
    if (receiver->outcome || receiver->stopped || !dbus_message_is_signal(message, kRequestInterface, "Response")) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* sender = dbus_message_get_sender(message);
    const char* path = dbus_message_get_path(message);
    // Any program on the bus may send this signal: only the portal's counts.
    if (sender == nullptr || path == nullptr || receiver->sender != sender || receiver->handle != path) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    try {
        receiver->outcome = parse_portal_response(message);
    } catch (...) {
        // Nothing unwinds through libdbus; the wait reports the lost outcome.
        receiver->stopped = true;
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Removes the filter before the connection goes.
class FilterRegistration {
public:
    FilterRegistration(DBusConnection* connection, ResponseReceiver* receiver) noexcept
        : connection_(connection), receiver_(receiver) {
        // The null free function leaves the receiver with the caller, which must keep it alive
        // until the filter is removed.
        added_ = dbus_connection_add_filter(connection_, receive_response, receiver_, nullptr);
    }
    FilterRegistration(const FilterRegistration&) = delete;
    FilterRegistration& operator=(const FilterRegistration&) = delete;
    ~FilterRegistration() {
        // Removal must name the same function and data pointer that were added, or libdbus finds
        // no such filter.
        if (added_) dbus_connection_remove_filter(connection_, receive_response, receiver_);
    }
    bool added() const noexcept { return added_; }

private:
    DBusConnection* connection_;
    ResponseReceiver* receiver_;
    bool added_ = false;
};

// The acquire load makes writes done before a releasing store of the flag visible here.
bool cancelled(const std::atomic<bool>& cancel) noexcept { return cancel.load(std::memory_order_acquire); }

// Checks the OpenFile reply, pins its sender and handle, then dispatches until the filter stores a
// result. Early exits with the connection still up send Close first, so the dialog does not
// outlive the call. Until the handle has been checked, Close goes to `expected`, the predicted
// path.
Result<ChosenFile, PortalError> wait_for_response(DBusConnection* connection, DBusMessage* reply,
                                                  const std::string& expected, const std::atomic<bool>& cancel) {
    DBusMessageIter args;
    if (!dbus_message_iter_init(reply, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_OBJECT_PATH) {
        send_close(connection, kPortalName, expected);
        return fail(bad_response(PortalResponseDetail::request_handle));
    }
    const char* handle_text = nullptr;
    dbus_message_iter_get_basic(&args, &handle_text);
    const std::string handle = handle_text;
    // A second argument, a path outside the request namespace or the bare prefix with nothing
    // after it is refused. The handle was copied out before the iterator moves on.
    if (dbus_message_iter_next(&args) || !handle.starts_with(kRequestPrefix) ||
        handle.size() == kRequestPrefix.size()) {
        send_close(connection, kPortalName, expected);
        return fail(bad_response(PortalResponseDetail::request_handle_namespace));
    }
    const char* sender = dbus_message_get_sender(reply);
    if (sender == nullptr) {
        send_close(connection, kPortalName, handle);
        return fail(bad_response(PortalResponseDetail::missing_sender));
    }
    ResponseReceiver receiver{sender, handle, std::nullopt, false};
    // Declared after `receiver`, so it is destroyed first and libdbus never holds a pointer to a
    // dead receiver. A `Response` that came in during the OpenFile call is still queued in libdbus
    // and reaches the filter at the first dispatch.
    FilterRegistration filter(connection, &receiver);
    if (!filter.added()) {
        send_close(connection, sender, handle);
        return fail(PortalError::unavailable("out of memory"));
    }
    // Catches a cancel raised while OpenFile was blocking, before any waiting starts.
    if (cancelled(cancel)) {
        send_close(connection, sender, handle);
        return ChosenFile();
    }
    while (true) {
        if (receiver.outcome) return std::move(*receiver.outcome);
        if (receiver.stopped) return fail(bad_response(PortalResponseDetail::handler_stopped));
        // False means the connection is gone, so no Close could be sent.
        if (!dbus_connection_read_write_dispatch(connection, kWaitSliceMs)) {
            return fail(PortalError::unavailable("the session bus connection was closed"));
        }
        // Tested after the dispatch and before the next look at `outcome`: a cancel seen in the
        // same pass as a `Response` wins, and the chosen file is dropped.
        if (cancelled(cancel)) {
            send_close(connection, receiver.sender.c_str(), handle);
            return ChosenFile();
        }
    }
}

}  // namespace

// Follows the portal's rule for request paths: the leading colon goes and dots become underscores.
// ":1.42" gives the prefix, "1_42", a slash and the token. The result is not validated here;
// `open_file` does that.
std::string portal_request_path(std::string_view unique_name) {
    std::string path(kRequestPrefix);
    if (unique_name.starts_with(':')) unique_name.remove_prefix(1);
    for (const char c : unique_name) path.push_back(c == '.' ? '_' : c);
    path += '/';
    path += kPortalHandleToken;
    return path;
}

// Expects exactly a uint32 status and an a{sv} dictionary. The shape is checked before the status
// is judged, so even a dismissal must be well formed.
Result<ChosenFile, PortalError> parse_portal_response(DBusMessage* signal) {
    DBusMessageIter args;
    if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) {
        return fail(bad_response(PortalResponseDetail::response_status));
    }
    dbus_uint32_t status = 0;
    dbus_message_iter_get_basic(&args, &status);
    if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&args) != DBUS_TYPE_DICT_ENTRY) {
        return fail(bad_response(PortalResponseDetail::response_body));
    }
    DBusMessageIter results;
    dbus_message_iter_recurse(&args, &results);
    // `results` has its own position inside the dictionary, so moving `args` on to look for a
    // third argument does not disturb it.
    if (dbus_message_iter_next(&args)) return fail(bad_response(PortalResponseDetail::extra_arguments));
    // Status 1 means the user dismissed the dialog, which is an ordinary empty result.
    if (status == 1) return ChosenFile();
    if (status == 2) return fail(PortalError::rejected(status));
    if (status != 0) return fail(bad_response(PortalResponseDetail::unknown_status));

    // The first `uris` entry of type `as`.
    for (; dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&results)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&results, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
            continue;
        }
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY ||
            dbus_message_iter_get_element_type(&value) != DBUS_TYPE_STRING) {
            continue;
        }
        DBusMessageIter uris;
        dbus_message_iter_recurse(&value, &uris);
        std::vector<std::string_view> found;
        for (; dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING; dbus_message_iter_next(&uris)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&uris, &uri);
            // These views point into the signal's own memory, so they are only valid while the
            // message lives; the path is built before returning.
            found.emplace_back(uri);
        }
        // The first well-typed `uris` entry decides: an empty array or two files fail here, and
        // later entries are not tried.
        if (found.size() != 1) return fail(bad_response(PortalResponseDetail::not_one_file));
        ORRIN_ASSIGN_OR_RETURN(std::string path, file_uri_to_path(found.front()));
        return ChosenFile(std::move(path));
    }
    return fail(bad_response(PortalResponseDetail::missing_uris));
}

// The order of steps matters: inputs are checked before anything is opened, the signal match is in
// place before the dialog is requested, and the cancel flag is read again between the blocking
// calls.
Result<ChosenFile, PortalError> PortalFileChooser::open_file(const FileChooserOptions& options,
                                                             const std::atomic<bool>& cancel,
                                                             std::optional<std::uint32_t> parent_window) {
    if (cancelled(cancel)) return ChosenFile();
    if (parent_window && *parent_window == 0) return fail(bad_request(PortalRequestDetail::zero_window));
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || !valid_utf8(address)) return fail(bad_request(PortalRequestDetail::missing_address));
    ORRIN_TRY(check_session_bus_address(address));

    BusError error;
    // A private connection is not shared with other users of libdbus in the process, so closing it
    // at the end cuts off nobody else.
    DBusConnection* opened = dbus_connection_open_private(address, error.get());
    if (opened == nullptr) return fail(error.unavailable());
    PrivateConnection connection(opened);
    // A lost portal connection is this call's failure, never the host's exit.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);

    // Not registered with the bus, so the unique name comes from our own Hello.
    ORRIN_ASSIGN_OR_RETURN(const Message hello, call_bus(connection.get(), "Hello", nullptr));
    const char* unique_name = nullptr;
    if (!dbus_message_get_args(hello.get(), nullptr, DBUS_TYPE_STRING, &unique_name, DBUS_TYPE_INVALID)) {
        return fail(PortalError::unavailable("the bus answered Hello without a unique name"));
    }
    const std::string expected = portal_request_path(unique_name);
    // Later Close calls use this path, and libdbus requires a valid object path when it builds a
    // method call.
    if (!dbus_validate_path(expected.c_str(), nullptr)) {
        return fail(PortalError::unavailable("the bus gave a unique name that names no request path"));
    }
    if (cancelled(cancel)) return ChosenFile();
    // Must come before OpenFile: a quick `Response` could otherwise be sent while the bus has no
    // match for it.
    ORRIN_TRY(call_bus(connection.get(), "AddMatch", kResponseMatch));
    if (cancelled(cancel)) return ChosenFile();

    ORRIN_ASSIGN_OR_RETURN(const Message request, open_file_request(options, parent_window));
    BusError call_error;
    DBusMessage* reply_message =
        dbus_connection_send_with_reply_and_block(connection.get(), request.get(), kCallTimeoutMs, call_error.get());
    if (reply_message == nullptr) {
        // A timeout does not prove that no dialog opened, so the predicted request is closed
        // before giving up. A cancel raised meanwhile takes precedence over the bus error.
        send_close(connection.get(), kPortalName, expected);
        if (cancelled(cancel)) return ChosenFile();
        return fail(call_error.unavailable());
    }
    const Message reply(reply_message);
    return wait_for_response(connection.get(), reply.get(), expected, cancel);
}

}  // namespace orrin::plugin
