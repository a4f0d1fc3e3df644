#include "orrin/plugin/testing/fake_portal.hpp"

#include <chrono>

namespace orrin::plugin::testing {

namespace {

DBusConnection* connect_registered(const std::string& address, std::string& failure) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection != nullptr) {
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        if (!dbus_bus_register(connection, &error)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            connection = nullptr;
        }
    }
    if (connection == nullptr) failure = error.message != nullptr ? error.message : "no connection";
    dbus_error_free(&error);
    return connection;
}

void drop_connection(DBusConnection* connection) {
    if (connection == nullptr) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

std::string text_of(DBusMessageIter* it) {
    const char* text = "";
    dbus_message_iter_get_basic(it, &text);
    return text;
}

std::vector<PortalFilterRecord> read_filters(DBusMessageIter* array) {
    std::vector<PortalFilterRecord> filters;
    DBusMessageIter list;
    dbus_message_iter_recurse(array, &list);
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
        DBusMessageIter fields;
        dbus_message_iter_recurse(&list, &fields);
        PortalFilterRecord filter{text_of(&fields), {}};
        dbus_message_iter_next(&fields);
        DBusMessageIter patterns;
        dbus_message_iter_recurse(&fields, &patterns);
        for (; dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
            DBusMessageIter pair;
            dbus_message_iter_recurse(&patterns, &pair);
            dbus_uint32_t kind = 0;
            dbus_message_iter_get_basic(&pair, &kind);
            dbus_message_iter_next(&pair);
            filter.patterns.emplace_back(kind, text_of(&pair));
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

}  // namespace

FakePortal::FakePortal(const std::string& address, PortalScript script) : script_(std::move(script)) {
    portal_ = connect_registered(address, failure_);
    if (portal_ == nullptr) return;
    forger_ = connect_registered(address, failure_);
    if (forger_ == nullptr) return;
    DBusError error;
    dbus_error_init(&error);
    const int owned =
        dbus_bus_request_name(portal_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        failure_ = error.message != nullptr ? error.message : "the portal's name is taken";
    }
    dbus_error_free(&error);
    if (!failure_.empty()) return;
    dbus_connection_add_filter(portal_, on_message, this, nullptr);
    thread_ = std::thread([this] { serve(); });
}

FakePortal::~FakePortal() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    drop_connection(portal_);
    drop_connection(forger_);
}

std::vector<OpenFileRecord> FakePortal::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakePortal::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

void FakePortal::serve() {
    while (!stop_.load()) {
        dbus_connection_read_write_dispatch(portal_, 10);
        if (cancel_at_ && std::chrono::steady_clock::now() >= *cancel_at_) {
            script_.cancel_after_reply->store(true);
            cancel_at_.reset();
        }
    }
}

DBusHandlerResult FakePortal::on_message(DBusConnection*, DBusMessage* message, void* self) noexcept {
    auto* portal = static_cast<FakePortal*>(self);
    if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile")) {
        portal->answer_open_file(message);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(message, "org.freedesktop.portal.Request", "Close")) {
        portal->answer_close(message);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void FakePortal::answer_open_file(DBusMessage* call) {
    OpenFileRecord record;
    record.sender = dbus_message_get_sender(call);
    DBusMessageIter args;
    dbus_message_iter_init(call, &args);
    record.parent_window = text_of(&args);
    dbus_message_iter_next(&args);
    record.title = text_of(&args);
    dbus_message_iter_next(&args);
    DBusMessageIter dict;
    dbus_message_iter_recurse(&args, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&dict, &entry);
        const std::string key = text_of(&entry);
        record.option_keys.push_back(key);
        dbus_message_iter_next(&entry);
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        const int type = dbus_message_iter_get_arg_type(&value);
        if (key == "handle_token" && type == DBUS_TYPE_STRING) {
            record.handle_token = text_of(&value);
        } else if ((key == "multiple" || key == "modal") && type == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t flag = FALSE;
            dbus_message_iter_get_basic(&value, &flag);
            (key == "multiple" ? record.multiple : record.modal) = flag != FALSE;
        } else if (key == "filters" && type == DBUS_TYPE_ARRAY) {
            record.filters = read_filters(&value);
        } else if (key == "current_folder" && type == DBUS_TYPE_ARRAY) {
            DBusMessageIter bytes;
            dbus_message_iter_recurse(&value, &bytes);
            const std::uint8_t* data = nullptr;
            int size = 0;
            dbus_message_iter_get_fixed_array(&bytes, &data, &size);
            record.current_folder.emplace(data, data + size);
        }
    }
    std::string handle = "/org/freedesktop/portal/desktop/request/";
    for (const char c : record.sender.substr(1)) handle.push_back(c == '.' ? '_' : c);
    handle += "/" + record.handle_token;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(record);
    }

    DBusMessage* reply = dbus_message_new_method_return(call);
    const char* path = handle.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
    dbus_connection_send(portal_, reply, nullptr);
    dbus_message_unref(reply);
    dbus_connection_flush(portal_);

    if (script_.cancel_after_reply != nullptr) {
        cancel_at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    }
    if (!script_.respond) return;
    if (script_.forged_response_first) {
        send_response(forger_, handle, 0, {"file:///forged/answer.bnpreset"});
        // The bus handles one connection's messages in order: once this call
        // is answered, the forged signal is ahead of the portal's.
        DBusMessage* ping = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "GetId");
        DBusMessage* id = dbus_connection_send_with_reply_and_block(forger_, ping, 2000, nullptr);
        if (id != nullptr) dbus_message_unref(id);
        dbus_message_unref(ping);
    }
    send_response(portal_, handle, script_.status, script_.uris);
}

void FakePortal::answer_close(DBusMessage* call) {
    {
        std::lock_guard lock(mutex_);
        closes_.emplace_back(dbus_message_get_path(call));
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    dbus_connection_send(portal_, reply, nullptr);
    dbus_message_unref(reply);
    dbus_connection_flush(portal_);
}

void FakePortal::send_response(DBusConnection* from, const std::string& handle, std::uint32_t status,
                               const std::vector<std::string>& uris) {
    DBusMessage* signal = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
    DBusMessageIter args, dict, entry, variant, list;
    dbus_message_iter_init_append(signal, &args);
    const dbus_uint32_t code = status;
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (!uris.empty()) {
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
        for (const std::string& uri : uris) {
            const char* text = uri.c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
        }
        dbus_message_iter_close_container(&variant, &list);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
    dbus_connection_send(from, signal, nullptr);
    dbus_message_unref(signal);
    dbus_connection_flush(from);
}

}  // namespace orrin::plugin::testing
