// Runs a byte string as a script against a fixture-backed MIDI input session
// bound to a real schedule: connects, disconnects, packets with any bytes and
// any device and arrival times, polls with any limit and instant, rendered
// blocks. Shared by the fuzz target and a randomized test.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "orrin/infra/input/session/session.hpp"
#include "orrin/synth/replacement/outcome.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace orrin::service::script {

// Stands in for the engine: it leaves the audio spans untouched and only counts MIDI and reset
// commands. The final check in run compares resets with the fixture's connections.
class CountingRender final : public synth::BlockRender {
public:
    std::uint64_t midi = 0;
    std::uint64_t resets = 0;

    float sample_rate() const noexcept override { return 48000.0f; }
    Result<synth::RenderOutcome, synth::CommandListError> render(std::span<float> left, std::span<float> right,
                                                                 std::span<const synth::TimedCommand> commands,
                                                                 synth::BlockRecorder*) noexcept override {
        // The shorter span sets the block length, which is both the range the commands are checked
        // against and the number of frames reported complete.
        const std::uint64_t frames = std::min(left.size(), right.size());
        // Checking comes before counting, so a refused list leaves both counters unchanged.
        if (auto refused = synth::CommandListError::check(commands, frames)) return std::unexpected(*refused);
        for (const auto& c : commands) {
            midi += std::holds_alternative<synth::command::Midi>(c.command);
            resets += std::holds_alternative<synth::command::ResetMpeInput>(c.command);
        }
        synth::RenderOutcome outcome;
        // An accepted list is reported as committed in full; this render has no partial outcome.
        outcome.committed_commands = commands.size();
        outcome.completed_host_frames = frames;
        return outcome;
    }
};

// A cursor over the script's bytes, which it does not own. Reads past the end are shortened
// instead of failing, so any input decodes to some script.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    // T is filled by raw byte copy, so it must be trivially copyable.
    template <class T>
    T take() {
        T v{};
        // When fewer bytes remain than T needs, the rest of v stays zero: a last lone byte 0x12
        // read as 16 bits gives 0x0012 on a little-endian machine.
        const std::size_t n = size_ < sizeof v ? size_ : sizeof v;
        std::memcpy(&v, data_, n);
        data_ += n;
        size_ -= n;
        return v;
    }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        n = n < size_ ? n : size_;
        const std::span<const std::uint8_t> out(data_, n);
        data_ += n;
        size_ -= n;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Moves `at` by up to ±32767 µs, never below 0.
inline std::uint64_t step_us(std::uint64_t at, std::uint16_t raw) {
    const std::uint64_t delta = raw & 0x7FFF;
    // The top bit selects a backward step. Raw 0x8005 takes 100 to 95 and 3 to 0, while 0x0005
    // takes 100 to 105. Comparing before subtracting keeps the unsigned value from wrapping.
    if ((raw & 0x8000) != 0) return at > delta ? at - delta : 0;
    return at + delta;
}

// The first broken rule, or empty. Sessions never fail a poll here (audio
// never stops), scheduling never outruns what was injected, and once the
// input is let go and the render runs on, every connection was released.
inline std::string run(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint64_t kBlock = 512;
    const TimedInputBounds bounds = *timed_input_policy(48000, kBlock, 2);
    auto input = synth::TimedMidiInput::create(0, 48000, bounds.scheduling());
    if (!input) return "timed input refused";
    // Every instant in the script is an offset from this one point, so the clock is read once and
    // steps clamped at 0 never fall before it.
    const pcm::HostInstant base = *pcm::add_nanos(pcm::HostInstant::now(), 1'000'000'000);
    CountingRender engine;
    std::uint64_t frames = 0;
    const auto at_frame = [&](std::uint64_t f) {
        // Widening first leaves room for the product, and multiplying before dividing keeps the
        // precision: frame 512 becomes 10,666,666 ns.
        return *pcm::add_nanos(base, static_cast<pcm::Nanos128>(f) * 1'000'000'000 / 48000);
    };
    const auto block = [&] {
        std::array<float, kBlock> left{};
        std::array<float, kBlock> right{};
        input->consumer.render(engine, left, right, synth::kCommandBudget);
        // The position advances before it is published, so the writer announces the end of the
        // block just rendered, paired with that frame's instant.
        frames += kBlock;
        (void)input->writer.publish(frames, kBlock, at_frame(frames), std::nullopt);
    };
    (void)input->writer.publish(0, kBlock, base, std::nullopt);
    auto fixture = MidiFixture::create();
    MidiInputSession session(fixture);
    session.set_routing({2, 15, 0});
    if (!session.bind_output(*open_timed_midi_binding(input->clock, input->producer, bounds))) return "bind refused";

    Reader in(data, size);
    std::uint64_t device_us = 0;
    std::uint64_t receive_us = 0;
    std::uint64_t injected = 0;
    while (!in.empty()) {
        // One byte picks the action and the remainder makes every value valid: 8 gives a packet, 5
        // a refresh.
        switch (in.take<std::uint8_t>() % 6) {
            case 0: session.handle_request(midi_request::Connect{"simulated"}, true); break;
            case 1: session.handle_request(midi_request::Disconnect{}, true); break;
            case 2: {
                const std::size_t length = in.take<std::uint16_t>() % 320;
                device_us = step_us(device_us, in.take<std::uint16_t>());
                receive_us = step_us(receive_us, in.take<std::uint16_t>());
                // The payload is consumed before the connection check, so the meaning of later
                // bytes does not depend on whether a device was connected. A packet skipped below
                // still moves both clocks.
                const auto bytes = in.bytes(length);
                if (fixture->connection_count() == 0) break;
                MidiFixture::inject(*fixture->connected(), base, device_us, receive_us, bytes);
                injected += bytes.size();
                break;
            }
            case 3: {
                const std::uint64_t limit = in.take<std::uint16_t>() % 300;
                // Poll times are measured from the rendered position, not from the last poll, so
                // successive polls may go back in time. The offset reaches 32.767 ms either way.
                const std::uint64_t now_us = step_us(frames * 1'000'000 / 48000, in.take<std::uint16_t>());
                const auto polled =
                    session.poll(limit, *pcm::add_nanos(base, static_cast<pcm::Nanos128>(now_us) * 1000));
                if (!polled) return "poll failed: " + polled.error();
                break;
            }
            case 4:
                // The added 1 ensures progress: the action renders one to four blocks, at most
                // 2048 frames.
                for (int n = in.take<std::uint8_t>() % 4 + 1; n > 0; --n) block();
                break;
            default: session.handle_request(midi_request::Refresh{}, true); break;
        }
        // A message needs at least one byte, so the injected byte count is an upper bound, tested
        // after every action.
        if (session.scheduled_count() > injected) return "more messages scheduled than bytes injected";
    }
    // The script may end while connected, so the input is let go here whatever state it left.
    session.handle_request(midi_request::Disconnect{}, true);
    for (int i = 0; i < 8 && session.releasing(); ++i) {
        // The release takes effect in a rendered block, so each round renders first and then polls
        // at the new position. Eight rounds, 4096 frames or about 85 ms, is the most it may take.
        block();
        if (!session.poll(256, at_frame(frames))) return "final poll failed";
    }
    if (session.releasing()) return "release never applied";
    // Equality catches both a missing reset and a duplicate one.
    if (engine.resets != fixture->connection_count()) return "a connection ended without its release applied";
    return {};
}

}  // namespace orrin::service::script
