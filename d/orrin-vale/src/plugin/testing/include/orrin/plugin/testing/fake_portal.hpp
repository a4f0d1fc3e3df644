// The desktop's file chooser portal as the tests see it: a connection of its
// own to the test's private bus that owns "org.freedesktop.portal.Desktop",
// records each OpenFile call and answers as scripted, on a thread of its own.
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orrin::plugin::testing {

struct PortalFilterRecord {
    std::string label;
    std::vector<std::pair<std::uint32_t, std::string>> patterns;
    friend bool operator==(const PortalFilterRecord&, const PortalFilterRecord&) = default;
};

struct OpenFileRecord {
    std::string sender;
    std::string parent_window;
    std::string title;
    std::vector<std::string> option_keys;  // in the order sent
    std::string handle_token;
    std::optional<bool> multiple;
    std::optional<bool> modal;
    std::vector<PortalFilterRecord> filters;
    std::optional<std::vector<std::uint8_t>> current_folder;
};

struct PortalScript {
    // Answer with a Response signal (status and uris); otherwise leave the
    // dialog open until Close.
    bool respond = true;
    std::uint32_t status = 0;
    std::vector<std::string> uris;
    // Another connection sends its own Response on the same path first.
    bool forged_response_first = false;
    // Set 30 ms after the OpenFile reply, as a user's cancel would be.
    std::atomic<bool>* cancel_after_reply = nullptr;
};

class FakePortal {
public:
    FakePortal(const std::string& address, PortalScript script);
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;
    ~FakePortal();

    // Why it is not serving, or empty.
    const std::string& failure() const noexcept { return failure_; }
    std::vector<OpenFileRecord> requests() const;
    // The request paths Close was called on.
    std::vector<std::string> closes() const;

private:
    static DBusHandlerResult on_message(DBusConnection* connection, DBusMessage* message, void* self) noexcept;
    void answer_open_file(DBusMessage* call);
    void answer_close(DBusMessage* call);
    void send_response(DBusConnection* from, const std::string& handle, std::uint32_t status,
                       const std::vector<std::string>& uris);
    void serve();

    PortalScript script_;
    std::string failure_;
    DBusConnection* portal_ = nullptr;
    DBusConnection* forger_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<OpenFileRecord> requests_;
    std::vector<std::string> closes_;
    std::optional<std::chrono::steady_clock::time_point> cancel_at_;
    std::thread thread_;
};

}  // namespace orrin::plugin::testing
