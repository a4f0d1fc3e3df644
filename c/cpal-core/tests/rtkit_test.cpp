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
#include "orrin/testing/mock_realtime_kit.hpp"

namespace orrin::cpal {
namespace {

using namespace std::chrono_literals;

// Each test gets a bus of its own, but SetUp does not start the mocked service, so a test can
// first watch promotion fail on an empty bus and then add the service piece by piece.
class RtkitMockConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once, yet TearDown still runs, so mock_.end() is also called
        // when no bus was started.
        if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
        ASSERT_EQ(mock_.start_bus(), "");
        address_ = mock_.address();
        // The process id keeps test processes that run side by side out of each other's log. Tests
        // within one process share the path, so a leftover log is removed first.
        log_ = std::filesystem::temp_directory_path() / ("orrin-rtkit-" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(log_);
    }

    void TearDown() override {
        mock_.end();
        // The error_code overload keeps a missing log file from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove(log_, ignored);
    }

    // A fatal assertion inside a helper returns only from the helper; the calling test is marked
    // as failed but runs on.
    void start_service() { ASSERT_EQ(mock_.start_service(log_.string()), ""); }

    template <class T>
    void add_property(const char* name, int type, const char* signature, T value) {
        ASSERT_EQ(mock_.add_property(name, type, signature, value), "");
    }

    void add_method(const char* code) { ASSERT_EQ(mock_.add_method(code), ""); }

    // A log that was never written reads as an empty string, which then fails the search in the
    // test.
    std::string call_log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    orrin::testing::MockRealtimeKit mock_;
    std::string address_;
    std::filesystem::path log_;
};

TEST_F(RtkitMockConcurrent, PromotesThroughTheService) {
    // The same facility serves all three attempts, so each promote call has to notice what changed
    // on the bus since the last one.
    RtkitFacility facility(address_);
    const ThreadIdentity me = *capture_current_thread();

    auto missing = facility.promote(me, 512, 48000);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("MaxRealtimePriority"), std::string::npos);

    start_service();
    add_property("MaxRealtimePriority", DBUS_TYPE_INT32, "i", dbus_int32_t{20});
    // 512 frames at 48 kHz last about 10667 µs, well within this 200000 µs limit, so the period
    // cannot be the reason for a refusal here.
    add_property("RTTimeUSecMax", DBUS_TYPE_INT64, "x", dbus_int64_t{200000});
    add_method(
        "raise dbus.exceptions.DBusException('thread is not ours', name='org.freedesktop.DBus.Error.AccessDenied')");
    auto refused = facility.promote(me, 512, 48000);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("thread is not ours"), std::string::npos);

    // The empty body takes the place of the raising one, so the same call now succeeds.
    add_method("");
    auto promoted = facility.promote(me, 512, 48000);
    ASSERT_TRUE(promoted) << promoted.error().message();
    // The logged arguments are process, thread and priority; 20 is the MaxRealtimePriority the
    // mock offers.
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
    // The limit is 5000 µs, while the requested period is 16384 / 8000 s = 2048000 µs.
    add_property("RTTimeUSecMax", DBUS_TYPE_INT64, "x", dbus_int64_t{5000});
    add_method("");
    // 16384 frames at 8 kHz are a 2-second period.
    auto refused = RtkitFacility(address_).promote(*capture_current_thread(), 16384, 8000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RealtimeError::Kind::Service);
    EXPECT_NE(refused.error().message().find("shorter than the audio period"), std::string::npos);
}

// Needs no daemon, so it stays outside the fixture and runs even where the mock's requirements are
// missing.
TEST(Rtkit, UnreachableBusIsAnError) {
    auto refused = RtkitFacility("unix:path=/nonexistent/orrin-bus").promote(*capture_current_thread(), 512, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RealtimeError::Kind::Service);
    EXPECT_NE(refused.error().message().find("could not connect to D-Bus"), std::string::npos);
}

}  // namespace
}  // namespace orrin::cpal
