/*
 * Holds the raw MIDI bytes of the scripted performance, grouped into timed steps, and converts
 * step times to stream frames. The packets split messages and use running status on purpose, so
 * their order and boundaries are part of the test.
 */
#include <initializer_list>

#include "orrin/vale/acceptance/acceptance_performance.hpp"

namespace orrin::vale::app {

namespace {

MidiScriptStep midi_step(std::uint32_t time_ms, std::initializer_list<std::initializer_list<std::uint8_t>> packets) {
    MidiScriptStep step{time_ms, {}};
    for (const auto& packet : packets) step.packets.emplace_back(packet);
    return step;
}

}  // namespace

// The two MPE modes share the second script; so does any other text, since only channel-6 is
// tested for.
std::vector<MidiScriptStep> midi_acceptance_script(std::string_view mode) {
    if (mode == "channel-6") {
        return {
            // A note split across packets, then its running-status twin and an ignored channel 7 note.
            midi_step(0, {{0x95, 0x3C}, {0x64, 0x3C, 0x6E, 0x96, 0x48, 0x64}}),
            midi_step(100, {{0xB5, 0x40, 0x7F, 0x01, 0x50, 0xE5, 0x7F, 0x7F, 0xD5, 0x50}}),
            midi_step(200, {{0x85, 0x3C, 0x00, 0x3C, 0x00}}),
            midi_step(350, {{0xB5, 0x40, 0x00}}),
        };
    }
    return {
        // Both zones configured with running status, then notes split across packets.
        midi_step(0, {{0xB0, 0x65},
                      {0x00, 0x64, 0x06, 0x06, 0x06, 0xBF, 0x65, 0x00, 0x64, 0x06, 0x06, 0x06, 0x91, 0x3C},
                      {0x64, 0x3C, 0x6E, 0x9E, 0x48, 0x5A}}),
        midi_step(100, {{0xB0, 0x40, 0x7F, 0xE1, 0x00, 0x60, 0xD1, 0x50, 0xB1, 0x4A, 0x5A, 0xEE, 0x00, 0x50}}),
        midi_step(200, {{0x81, 0x3C, 0x00, 0x3C, 0x00, 0x8E, 0x48, 0x00}}),
        midi_step(350, {{0xB0, 0x40, 0x00}}),
    };
}

// Note-ons without note-offs: one on channel 6, or one in each MPE zone.
std::vector<std::uint8_t> midi_disconnect_probe(std::string_view mode) {
    if (mode == "channel-6") return {0x95, 0x41, 0x64};
    return {0x91, 0x41, 0x64, 0x9E, 0x4D, 0x64};
}

std::uint64_t midi_step_frame(std::uint64_t time_ms, std::uint32_t rate) noexcept {
    // Multiplies before dividing and rounds down: 350 ms at 22050 Hz is frame 7717, not 7717.5.
    return time_ms * std::uint64_t{rate} / 1000;
}

}  // namespace orrin::vale::app
