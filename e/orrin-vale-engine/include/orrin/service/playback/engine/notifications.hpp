// Once per worker pass: decides whether the GUI must be woken. Any change of
// what the GUI shows wakes it at once; while audio plays it is also woken at
// least every 30 ms; a stopped session that changes nothing never wakes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kWakeIntervalNs = 30'000'000;

class EngineNotifier {
public:
    // True when it woke the GUI.
    bool publish(SessionShared& shared, std::uint64_t now_ns);

private:
    struct Digest {
        bool audio_running = false;
        bool audio_opening = false;
        bool performance_replay = false;
        std::string status_text;
        std::uint64_t frames = 0;
        MusicalClockState musical;
        std::vector<MidiPortInfo> ports;
        std::string midi_text;
        std::optional<MidiPortInfo> connected_port;
        std::uint64_t connection_id = 0;
        bool releasing = false;
        MidiRouting routing{};
        bool event_waiting = false;
        friend bool operator==(const Digest&, const Digest&) = default;
    };

    std::optional<Digest> previous_;
    std::optional<std::uint64_t> last_wake_;
};

}  // namespace orrin::service
