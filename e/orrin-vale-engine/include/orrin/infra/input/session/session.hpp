// The MIDI input of one playback session: the port list, one connection at a
// time, the decoding of its packets into timed engine commands through the
// binding of the running output, and the release of held notes whenever the
// input is lost. Driven by one thread (the engine worker or an acceptance
// driver); nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/infra/input/connection/decode.hpp"
#include "orrin/infra/input/connection/ports.hpp"
#include "orrin/infra/input/midi/fixture.hpp"
#include "orrin/infra/input/session/binding.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

class MidiInputSession {
public:
    // Without a fixture the session uses the ALSA sequencer.
    explicit MidiInputSession(std::shared_ptr<MidiFixture> fixture = nullptr) : fixture_(std::move(fixture)) {}
    MidiInputSession(const MidiInputSession&) = delete;
    MidiInputSession& operator=(const MidiInputSession&) = delete;
    // Lets the connection go with "MIDI input closed".
    ~MidiInputSession();

    void handle_request(const MidiRequest& request, bool audio_running);
    // Opens the waiting connection once the binding is idle.
    void connect_pending();
    // Moves up to min(max_messages, 256) decoded messages to the binding.
    // Without `now` each message is scheduled against the host clock read
    // for it; the error is the binding's failure.
    Status<std::string> poll(std::uint64_t max_messages, std::optional<pcm::HostInstant> now = std::nullopt);
    Status<std::string> bind_output(TimedMidiBinding binding);
    void disconnect(std::string_view text);
    // disconnect, then drop the binding: a started release stays submitted
    // but is no longer followed.
    void close(std::string_view text);
    // Disconnects when the connected port left the list or listing failed.
    void check_port();

    void set_routing(const MidiRouting& routing) noexcept { routing_ = routing; }
    // Continues a count kept elsewhere (and lets tests reach its end).
    void set_connection_identity(std::uint64_t identity) noexcept { connection_identity_ = identity; }

    std::optional<std::uint64_t> delivery_delay_us() const noexcept { return delivery_delay_us_; }
    std::optional<std::uint64_t> last_scheduled_frame() const noexcept { return last_scheduled_frame_; }
    const std::vector<MidiPortInfo>& ports() const noexcept { return ports_; }
    const std::string& status() const noexcept { return status_; }
    const std::optional<MidiPortInfo>& connected_port() const noexcept { return connected_port_; }
    std::uint64_t connection_identity() const noexcept { return connection_identity_; }
    std::uint64_t scheduled_count() const noexcept { return scheduled_count_; }
    bool releasing() const noexcept { return releasing_; }
    // A connect waits for the release of the previous input to be applied.
    bool connect_waiting() const noexcept { return pending_connect_.has_value(); }
    const MidiRouting& routing() const noexcept { return routing_; }
    bool connected() const noexcept { return connection_.has_value(); }
    const TimedMidiBinding* binding() const noexcept { return binding_ ? &*binding_ : nullptr; }

    // The record the worker publishes into the session's MIDI status slot.
    MidiInputStatus published() const;

private:
    Result<std::vector<MidiPortInfo>, std::string> list_ports() const;
    void disconnect_for_timing(std::string_view error);

    std::optional<std::uint64_t> delivery_delay_us_;
    std::optional<std::uint64_t> last_scheduled_frame_;
    std::vector<MidiPortInfo> ports_;
    std::string status_;
    std::optional<MidiPortInfo> connected_port_;
    std::uint64_t connection_identity_ = 0;
    std::uint64_t scheduled_count_ = 0;
    bool releasing_ = false;
    MidiRouting routing_{};
    std::unique_ptr<LiveMidiConnection> live_;
    std::optional<MidiConnectionState> connection_;
    std::optional<TimedMidiBinding> binding_;
    std::optional<std::string> pending_connect_;
    std::shared_ptr<MidiFixture> fixture_;
};

}  // namespace orrin::service
