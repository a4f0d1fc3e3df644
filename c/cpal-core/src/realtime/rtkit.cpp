/*
 * Moves a thread to realtime scheduling by asking RealtimeKit over a private D-Bus connection, and
 * moves it back with a direct kernel call. A promotion connects, reads two limits from the
 * service, checks them against the audio period, applies the CPU time limit to the process and
 * then sends the request, in that order. The connection is opened for one promotion and closed
 * when it returns. Failures come back as a RealtimeError whose kind tells service trouble from a
 * failed system call or an unusable period.
 */
#include "orrin/cpal/realtime/rtkit.hpp"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orrin::cpal {

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";

// Pairs dbus_error_init with dbus_error_free, so early returns release whatever libdbus stored in
// the error.
struct ScopedError {
    DBusError error;
    ScopedError() { dbus_error_init(&error); }
    ~ScopedError() { dbus_error_free(&error); }
    bool set() const { return dbus_error_is_set(&error); }
    std::string text() const { return error.message ? error.message : (error.name ? error.name : "unknown error"); }
};

struct ConnectionClose {
    // A private connection has to be closed by its owner before the last reference goes; unref
    // alone is not enough for libdbus.
    void operator()(DBusConnection* c) const noexcept {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref {
    void operator()(DBusMessage* m) const noexcept { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

using Kind = RealtimeError::Kind;

// With an address, opens that bus and registers on it by hand; without one, uses the system bus,
// where dbus_bus_get_private does the registration itself.
Result<Connection, RealtimeError> connect(const std::optional<std::string>& address) {
    ScopedError err;
    DBusConnection* raw = nullptr;
    if (address) {
        raw = dbus_connection_open_private(address->c_str(), &err.error);
        if (raw == nullptr) {
            return fail(RealtimeError(Kind::Service, fmt::format("could not connect to D-Bus: {}", err.text())));
        }
        // Owned from here on, so a failed registration still closes the connection.
        Connection c(raw);
        dbus_connection_set_exit_on_disconnect(raw, FALSE);
        if (!dbus_bus_register(raw, &err.error)) {
            return fail(RealtimeError(Kind::Service, fmt::format("could not register on D-Bus: {}", err.text())));
        }
        return c;
    }
    raw = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err.error);
    if (raw == nullptr) {
        return fail(RealtimeError(Kind::Service, fmt::format("could not connect to the system D-Bus: {}", err.text())));
    }
    // dbus_bus_get_private turns exit-on-disconnect on. Left that way, losing the bus would end
    // the whole process.
    dbus_connection_set_exit_on_disconnect(raw, FALSE);
    return Connection(raw);
}

// Borrows both arguments and blocks until a reply, an error or the timeout. promote makes three
// such calls in a row, each with its own timeout.
Result<Message, RealtimeError> call(DBusConnection* bus, DBusMessage* request) {
    ScopedError err;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, request, kRealtimeCallTimeoutMs, &err.error);
    if (reply == nullptr) return fail(RealtimeError(Kind::Service, err.text()));
    Message m(reply);
    if (dbus_set_error_from_message(&err.error, reply)) return fail(RealtimeError(Kind::Service, err.text()));
    return m;
}

// Reads an integer property of the service, widened to 64 bits.
Result<std::int64_t, RealtimeError> integer_property(DBusConnection* bus, const char* property) {
    Message request(dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get"));
    if (!request) return fail(RealtimeError(Kind::Service, "out of memory"));
    // libdbus takes the address of a string pointer for DBUS_TYPE_STRING, so the constant needs a
    // named variable.
    const char* interface = kInterface;
    dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    auto reply = call(bus, request.get());
    if (!reply) {
        return fail(
            RealtimeError(Kind::Service, fmt::format("could not read {}: {}", property, reply.error().message())));
    }
    DBusMessageIter it, variant;
    // Properties.Get wraps its result in a variant, so the value is one level down and must be
    // recursed into.
    if (!dbus_message_iter_init(reply->get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
        return fail(RealtimeError(Kind::Service, fmt::format("{} is not a variant", property)));
    dbus_message_iter_recurse(&it, &variant);
    // dbus_message_iter_get_basic writes as many bytes as the wire type has, so the variable must
    // match the type exactly before it is widened.
    switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32: {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return std::int64_t{v};
        }
        case DBUS_TYPE_INT64: {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return std::int64_t{v};
        }
        default: return fail(RealtimeError(Kind::Service, fmt::format("{} has an unexpected type", property)));
    }
}

}  // namespace

// Must run on the thread that is to be promoted. The result holds the kernel's thread id, not a
// pthread_t, because both the service and sched_setscheduler identify threads that way.
std::optional<ThreadIdentity> capture_current_thread() noexcept {
    const long tid = ::syscall(SYS_gettid);
    if (tid <= 0) return std::nullopt;
    return ThreadIdentity{::getpid(), static_cast<pid_t>(tid)};
}

Status<RealtimeError> RtkitFacility::promote(ThreadIdentity thread, std::uint32_t frames, std::uint32_t sample_rate) {
    if (sample_rate == 0) return fail(RealtimeError(Kind::InvalidPeriod, "sample rate is zero"));
    ORRIN_ASSIGN_OR_RETURN(const auto bus, connect(bus_address_));
    ORRIN_ASSIGN_OR_RETURN(const std::int64_t max_priority, integer_property(bus.get(), "MaxRealtimePriority"));
    ORRIN_ASSIGN_OR_RETURN(const std::int64_t max_rttime, integer_property(bus.get(), "RTTimeUSecMax"));
    if (max_priority < 1) return fail(RealtimeError(Kind::Service, "the service grants no realtime priority"));

    // Widened before multiplying, since 4800 frames times 1,000,000 already exceeds 32 bits. 256
    // frames at 48000 Hz give 5333 µs.
    const std::uint64_t period_us = static_cast<std::uint64_t>(frames) * 1'000'000 / sample_rate;
    // The sign is tested first, as a negative limit cast to unsigned would look huge and pass. A
    // limit below one period could stop a thread that computes for a whole period without
    // blocking.
    if (max_rttime <= 0 || static_cast<std::uint64_t>(max_rttime) < period_us) {
        return fail(
            RealtimeError(Kind::Service,
                          fmt::format("the service's CPU time limit of {} µs is shorter than the audio period of {} µs",
                                      max_rttime, period_us)));
    }
    // The service refuses processes without a CPU time limit for realtime threads.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) == 0) {
        const auto wanted = static_cast<rlim_t>(max_rttime);
        // Steps in when a current limit is looser than the service's. With a maximum of 200000 µs,
        // an unlimited process gets 200000 for both values, while one already at 100000 for both
        // is left alone. The limit covers the whole process, and an unprivileged process cannot
        // raise its hard limit again.
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted || limit.rlim_cur > wanted) {
            limit.rlim_cur = wanted;
            limit.rlim_max = wanted;
            if (::setrlimit(RLIMIT_RTTIME, &limit) != 0) {
                return fail(RealtimeError(Kind::System,
                                          fmt::format("could not limit realtime CPU time: {}", std::strerror(errno))));
            }
        }
    }

    Message request(dbus_message_new_method_call(kService, kPath, kInterface, "MakeThreadRealtimeWithPID"));
    if (!request) return fail(RealtimeError(Kind::Service, "out of memory"));
    // The variables have the exact widths named in the append call below, which reads them through
    // their addresses.
    dbus_uint64_t pid = static_cast<dbus_uint64_t>(thread.process);
    dbus_uint64_t tid = static_cast<dbus_uint64_t>(thread.thread);
    dbus_uint32_t priority = static_cast<dbus_uint32_t>(max_priority);
    dbus_message_append_args(request.get(), DBUS_TYPE_UINT64, &pid, DBUS_TYPE_UINT64, &tid, DBUS_TYPE_UINT32, &priority,
                             DBUS_TYPE_INVALID);
    ORRIN_TRY(call(bus.get(), request.get()));
    return {};
}

// Needs no bus: a thread may give up realtime scheduling without the service's help. Linux accepts
// a thread id here and changes just that thread.
Status<RealtimeError> RtkitFacility::demote(ThreadIdentity thread) {
    sched_param param{};
    // SCHED_OTHER accepts no static priority other than 0.
    param.sched_priority = 0;
    if (::sched_setscheduler(thread.thread, SCHED_OTHER, &param) != 0) {
        return fail(RealtimeError(Kind::System, std::strerror(errno)));
    }
    return {};
}

}  // namespace orrin::cpal
