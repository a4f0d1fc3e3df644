// The sequencer backend. Most machines that build this (CI among them) have
// no /dev/snd/seq; there only the refusal is checked, elsewhere a second
// client plays the device.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "orrin/infra/input/session/session.hpp"

namespace orrin::service {
namespace {

// Decides which of the two tests below runs: they skip on opposite answers, so a machine runs one
// or the other.
bool sequencer_present() { return std::filesystem::exists("/dev/snd/seq"); }

// Stands in for an audio stream: no device is opened, and the frame clock is worked out from host
// time. The order of the members matters, because input is built from bounds. The results are
// dereferenced unchecked, so each must hold a value.
struct LiveOutput {
    TimedInputBounds bounds = *timed_input_policy(48000, 512, 2);
    synth::TimedMidiInput input = std::move(*synth::TimedMidiInput::create(0, 48000, bounds.scheduling()));
    pcm::HostInstant start = pcm::HostInstant::now();
    std::uint64_t frames = 0;

    TimedMidiBinding binding() { return std::move(*open_timed_midi_binding(input.clock, input.producer, bounds)); }
    // Publishes the clock at the current instant and returns that instant.
    pcm::HostInstant tick() {
        const pcm::HostInstant now = pcm::HostInstant::now();
        const auto elapsed = static_cast<std::uint64_t>(pcm::nanos_between(start, now));
        // Turns elapsed time into frames, so 5 ms gives 240. At 48 kHz a frame lasts about 21
        // microseconds, and two ticks can fall within one; frames + 1 keeps the published position
        // rising even then.
        frames = std::max(frames + 1, elapsed * 48000 / 1'000'000'000);
        (void)input.writer.publish(frames, 512, now, std::nullopt);
        return now;
    }
};

TEST(MidiSequencer, WithoutTheSequencerOnlyTheStatusChanges) {
    if (sequencer_present()) GTEST_SKIP() << "/dev/snd/seq exists; this case needs the sequencer missing";
    LiveOutput output;
    MidiInputSession session;
    session.set_routing({1, 0, 0});
    ASSERT_TRUE(session.bind_output(output.binding()).has_value());
    MidiInputStatus before = session.published();
    session.handle_request(midi_request::Refresh{}, true);
    MidiInputStatus after = session.published();
    EXPECT_EQ(after.status_text, "MIDI support could not be initialized");
    // Evens out the one field that may differ, so that the comparison covers the rest of the
    // published status.
    after.status_text = before.status_text;
    EXPECT_EQ(after, before);

    // Failing to open the sequencer still uses up an identity, which is why the count is 1
    // afterwards.
    session.handle_request(midi_request::Connect{"14:0"}, true);
    EXPECT_EQ(session.status(), "MIDI support could not be initialized");
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(session.connection_identity(), 1u);
}

TEST(MidiSequencer, ConnectsToASecondClientAndNoticesItsPortLeaving) {
    if (!sequencer_present()) GTEST_SKIP() << "no ALSA sequencer here: /dev/snd/seq is missing";
    snd_seq_t* source = nullptr;
    ASSERT_GE(snd_seq_open(&source, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    snd_seq_set_client_name(source, "orrin-vale test source");
    // The read and subscribe-read capabilities let another client subscribe to this port and
    // receive what it sends.
    const int port = snd_seq_create_simple_port(source, "test keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    const std::string id = std::to_string(snd_seq_client_id(source)) + ":" + std::to_string(port);

    LiveOutput output;
    MidiInputSession session;
    session.set_routing({2, 15, 0});
    ASSERT_TRUE(session.bind_output(output.binding()).has_value());
    session.handle_request(midi_request::Refresh{}, true);
    ASSERT_EQ(session.status(), "MIDI ports refreshed");
    const auto& ports = session.ports();
    ASSERT_TRUE(std::any_of(ports.begin(), ports.end(), [&](const MidiPortInfo& p) { return p.id == id; }));
    session.handle_request(midi_request::Connect{id}, true);
    ASSERT_EQ(session.status(), "MIDI connected; timestamp scheduling active");

    for (const bool on : {true, false}) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, static_cast<unsigned char>(port));
        // Addresses the event to whoever is subscribed to the port, so the session's own address
        // is not needed. Direct delivery passes by the sequencer queues, and the direct output
        // call below needs no drain.
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        if (on) {
            snd_seq_ev_set_noteon(&event, 0, 60, 100);
        } else {
            snd_seq_ev_set_noteoff(&event, 0, 60, 0);
        }
        ASSERT_GE(snd_seq_event_output_direct(source, &event), 0);
    }
    // Waits up to 400 times 5 ms, two seconds, for both notes. Each poll is given the instant just
    // published, so the clock and the poll's time agree.
    for (int i = 0; i < 400 && session.scheduled_count() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(session.poll(256, output.tick()).has_value());
    }
    EXPECT_EQ(session.scheduled_count(), 2u) << session.status();

    // The first check runs with the port present and must change nothing. Only then is the port
    // deleted, so the second check's disconnect can be put down to the deletion.
    session.check_port();
    EXPECT_EQ(session.status(), "MIDI connected; timestamp scheduling active");
    snd_seq_delete_simple_port(source, port);
    session.check_port();
    EXPECT_EQ(session.status(), "MIDI port disappeared; disconnected, releasing notes");
    EXPECT_FALSE(session.connected());
    snd_seq_close(source);
}

}  // namespace
}  // namespace orrin::service
