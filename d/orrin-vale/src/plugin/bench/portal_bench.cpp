// The file chooser on a private bus with the scripted portal: how long a set
// cancel flag takes to end the wait (the 25 ms slices and the Close call),
// beside a condition variable's wake-up across threads (the floor of a wait
// that is woken rather than polled); and one whole round trip (connect,
// Hello, AddMatch, OpenFile, Response), beside one bare call to the bus.
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "orrin/plugin/bridge/import_request.hpp"
#include "orrin/plugin/portal/chooser.hpp"
#include "orrin/plugin/testing/fake_portal.hpp"
#include "orrin/testing/child_process.hpp"

namespace {

using namespace orrin::plugin;
using Clock = std::chrono::steady_clock;

// One daemon for the whole run, in a folder of its own.
class Bus {
public:
    static Bus& get() {
        static Bus bus;
        return bus;
    }
    const std::string& address() const { return address_; }

private:
    Bus() {
        char folder[] = "/tmp/orrin-portal-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        address_ = orrin::testing::start_private_session_bus(daemon_, "unix:path=" + folder_ + "/bus");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~Bus() {
        daemon_.end();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    orrin::testing::ChildProcess daemon_;
    std::string folder_;
    std::string address_;
};

void BM_CancelLatency(benchmark::State& state) {
    if (Bus::get().address().empty()) return state.SkipWithError("no private bus");
    testing::PortalScript script;
    script.respond = false;
    testing::FakePortal portal(Bus::get().address(), script);
    if (!portal.failure().empty()) return state.SkipWithError(portal.failure().c_str());
    const FileChooserOptions options;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        Clock::time_point returned;
        const std::size_t asked = portal.requests().size();
        std::thread chooser([&] {
            benchmark::DoNotOptimize(PortalFileChooser::open_file(options, cancel));
            returned = Clock::now();
        });
        while (portal.requests().size() == asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // into the wait
        const Clock::time_point set = Clock::now();
        cancel.store(true);
        chooser.join();
        state.SetIterationTime(std::chrono::duration<double>(returned - set).count());
    }
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_CancelLatency_ConditionVariableWake(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable wake;
        bool cancel = false;
        Clock::time_point returned;
        std::thread waiter([&] {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return cancel; });
            returned = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Clock::time_point set = Clock::now();
        {
            std::lock_guard lock(mutex);
            cancel = true;
        }
        wake.notify_one();
        waiter.join();
        state.SetIterationTime(std::chrono::duration<double>(returned - set).count());
    }
}
BENCHMARK(BM_CancelLatency_ConditionVariableWake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ChooserRoundTrip(benchmark::State& state) {
    if (Bus::get().address().empty()) return state.SkipWithError("no private bus");
    testing::PortalScript script;
    script.uris = {"file:///x/a%20b.bnpreset"};
    testing::FakePortal portal(Bus::get().address(), script);
    if (!portal.failure().empty()) return state.SkipWithError(portal.failure().c_str());
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto chosen = import_sound_request(cancel);
        if (!chosen || !*chosen) return state.SkipWithError("the round trip failed");
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_ChooserRoundTrip)->Unit(benchmark::kMillisecond);

// One method call on an open, registered connection: the cost floor of each
// of the round trip's calls.
void BM_ChooserRoundTrip_BusCall(benchmark::State& state) {
    if (Bus::get().address().empty()) return state.SkipWithError("no private bus");
    DBusConnection* connection = dbus_connection_open_private(Bus::get().address().c_str(), nullptr);
    if (connection == nullptr || !dbus_bus_register(connection, nullptr)) return state.SkipWithError("no connection");
    for (auto _ : state) {
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "GetId");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 500, nullptr);
        benchmark::DoNotOptimize(reply);
        if (reply != nullptr) dbus_message_unref(reply);
        dbus_message_unref(call);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}
BENCHMARK(BM_ChooserRoundTrip_BusCall)->Unit(benchmark::kMicrosecond);

}  // namespace
