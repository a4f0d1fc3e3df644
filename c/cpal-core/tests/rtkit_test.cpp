// The RealtimeKit path against a real, private D-Bus daemon started by the
// test, with the service mocked by python3-dbusmock. The system bus is never touched.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orrin/cpal/realtime/rtkit.hpp"
#include "orrin/testing/child_process.hpp"
#include "orrin/testing/private_bus.hpp"

namespace orrin::cpal {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPython = "/usr/bin/python3";

using Child = orrin::testing::ChildProcess;

class RtkitMockConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
        ASSERT_EQ(private_bus_.start(), "");
        address_ = private_bus_.address();
        bus_ = private_bus_.connection();
        log_ = std::filesystem::temp_directory_path() / ("orrin-rtkit-" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(log_);
    }

    void TearDown() override {
        mock_.end();
        std::error_code ignored;
        std::filesystem::remove(log_, ignored);
    }

    // Starts the mocked service and waits (bounded) until it owns its name.
    void start_service() {
        ASSERT_TRUE(
            mock_.start({kPython, "-m", "dbusmock", "--session", "-l", log_.string(), "org.freedesktop.RealtimeKit1",
                         "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1"},
                        {"DBUS_SESSION_BUS_ADDRESS=" + address_}, -1));
        // Python starts slowly on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!dbus_bus_name_has_owner(bus_, "org.freedesktop.RealtimeKit1", nullptr)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "mocked service did not appear";
            std::this_thread::sleep_for(20ms);
        }
    }

    // Calls a method of the mock's control interface with the arguments that `append` adds.
    template <class Append>
    void mock_call(const char* method, Append&& append) {
        DBusMessage* m = dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                      "org.freedesktop.DBus.Mock", method);
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        append(it);
        DBusError err;
        dbus_error_init(&err);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, 5000, &err);
        dbus_message_unref(m);
        ASSERT_NE(reply, nullptr) << method << ": " << err.message;
        dbus_message_unref(reply);
    }

    template <class T>
    void add_property(const char* name, int type, const char* signature, T value) {
        mock_call("AddProperty", [&](DBusMessageIter& it) {
            const char* iface = "org.freedesktop.RealtimeKit1";
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &name);
            DBusMessageIter variant;
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, signature, &variant);
            dbus_message_iter_append_basic(&variant, type, &value);
            dbus_message_iter_close_container(&it, &variant);
        });
    }

    void add_method(const char* code) {
        mock_call("AddMethod", [&](DBusMessageIter& it) {
            const char* strings[] = {"org.freedesktop.RealtimeKit1", "MakeThreadRealtimeWithPID", "ttu", "", code};
            for (const char* s : strings) dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s);
        });
    }

    std::string call_log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    orrin::testing::PrivateBus private_bus_;
    Child mock_;
    std::string address_;
    std::filesystem::path log_;
    DBusConnection* bus_ = nullptr;
};

TEST_F(RtkitMockConcurrent, PromotesThroughTheService) {
    RtkitFacility facility(address_);
    const ThreadIdentity me = *capture_current_thread();

    auto missing = facility.promote(me, 512, 48000);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("MaxRealtimePriority"), std::string::npos);

    start_service();
    add_property("MaxRealtimePriority", DBUS_TYPE_INT32, "i", dbus_int32_t{20});
    add_property("RTTimeUSecMax", DBUS_TYPE_INT64, "x", dbus_int64_t{200000});
    add_method(
        "raise dbus.exceptions.DBusException('thread is not ours', name='org.freedesktop.DBus.Error.AccessDenied')");
    auto refused = facility.promote(me, 512, 48000);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("thread is not ours"), std::string::npos);

    add_method("");
    auto promoted = facility.promote(me, 512, 48000);
    ASSERT_TRUE(promoted) << promoted.error().message();
    EXPECT_NE(call_log().find("MakeThreadRealtimeWithPID " + std::to_string(me.process) + " " +
                              std::to_string(me.thread) + " 20"),
              std::string::npos)
        << call_log();
    // The thread was never really raised here; going back to normal scheduling still succeeds.
    EXPECT_TRUE(facility.demote(me));
}

TEST_F(RtkitMockConcurrent, PeriodLongerThanTheServiceAllows) {
    start_service();
    add_property("MaxRealtimePriority", DBUS_TYPE_INT32, "i", dbus_int32_t{20});
    add_property("RTTimeUSecMax", DBUS_TYPE_INT64, "x", dbus_int64_t{5000});
    add_method("");
    // 16384 frames at 8 kHz are a 2-second period.
    auto refused = RtkitFacility(address_).promote(*capture_current_thread(), 16384, 8000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RealtimeError::Kind::Service);
    EXPECT_NE(refused.error().message().find("shorter than the audio period"), std::string::npos);
}

TEST(Rtkit, UnreachableBusIsAnError) {
    auto refused = RtkitFacility("unix:path=/nonexistent/orrin-bus").promote(*capture_current_thread(), 512, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RealtimeError::Kind::Service);
    EXPECT_NE(refused.error().message().find("could not connect to D-Bus"), std::string::npos);
}

}  // namespace
}  // namespace orrin::cpal
