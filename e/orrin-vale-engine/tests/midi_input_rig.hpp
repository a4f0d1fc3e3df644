// A MIDI input session on the fixture backend, bound to a real schedule and
// frame clock whose render side logs what it applies and, when given one,
// hands the block on to a real engine. The clock and the render stream advance
// together, 512 frames a block, on a synthetic timeline starting at `base`.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "orrin/infra/input/session/session.hpp"
#include "orrin/service/playback/session/describe.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/replacement/outcome.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace orrin::service::midi_rig {

inline constexpr std::uint32_t kRate = 48000;
inline constexpr std::uint64_t kBlock = 512;
// The policy's delay at 48 kHz, 34 ms, in frames.
inline constexpr std::uint64_t kDelayFrames = 1632;

inline pcm::HostInstant later(pcm::HostInstant at, std::int64_t nanos) { return *pcm::add_nanos(at, nanos); }

struct AppliedCommand {
    synth::EngineCommand command;
    std::uint64_t frame = 0;  // host-stream frame
};

// The built-in warm sound with a 5 ms release, as the engine of `routing`.
inline std::unique_ptr<synth::Engine> warm_engine(const MidiRouting& routing) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.voice.envelope.release_ms = 5.0f;
    auto compiled = synth::compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(compiled.has_value());
    auto sound = sound_design::document_digest_of(*compiled);
    EXPECT_TRUE(sound.has_value());
    auto description = describe_engine(*sound, routing);
    EXPECT_TRUE(description.has_value());
    auto scene = synth::SavedScene::capture(kRate, std::move(description->scene), std::move(description->config));
    EXPECT_TRUE(scene.has_value());
    const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
        return synth::factory_instrument(spec);
    };
    auto engine = synth::prepare_output_engine({}, *scene, std::nullopt, static_cast<float>(kRate), factory);
    EXPECT_TRUE(engine.has_value());
    return std::make_unique<synth::Engine>(std::move(*engine));
}

class LoggingRender final : public synth::BlockRender {
public:
    LoggingRender() { applied.reserve(1 << 14); }

    std::vector<AppliedCommand> applied;
    std::uint64_t start = 0;
    // When set, every block is rendered by it after it was logged.
    std::unique_ptr<synth::Engine> real;
    std::optional<synth::EngineBlockRender> real_render;
    std::vector<float> pcm;  // the real engine's left channel

    float sample_rate() const noexcept override { return static_cast<float>(kRate); }
    Result<synth::RenderOutcome, synth::CommandListError> render(std::span<float> left, std::span<float> right,
                                                                 std::span<const synth::TimedCommand> commands,
                                                                 synth::BlockRecorder*) noexcept override {
        const std::uint64_t frames = std::min(left.size(), right.size());
        if (auto refused = synth::CommandListError::check(commands, frames)) return std::unexpected(*refused);
        for (const auto& c : commands) applied.push_back({c.command, start + c.frame});
        start += frames;
        if (real_render) {
            auto rendered = real_render->render(left, right, commands, nullptr);
            pcm.insert(pcm.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(frames));
            return rendered;
        }
        synth::RenderOutcome outcome;
        outcome.committed_commands = commands.size();
        outcome.completed_host_frames = frames;
        return outcome;
    }

    std::vector<AppliedCommand> midi() const {
        std::vector<AppliedCommand> out;
        for (const auto& a : applied) {
            if (std::holds_alternative<synth::command::Midi>(a.command)) out.push_back(a);
        }
        return out;
    }
    std::uint64_t resets() const {
        std::uint64_t n = 0;
        for (const auto& a : applied) n += a.command == synth::EngineCommand(synth::command::ResetMpeInput{0});
        return n;
    }
};

struct Rig {
    TimedInputBounds bounds = *timed_input_policy(kRate, kBlock, 2);
    std::optional<synth::TimedMidiInput> input;
    LoggingRender engine;
    pcm::HostInstant base;
    std::uint64_t frames = 0;
    std::shared_ptr<MidiFixture> fixture = MidiFixture::create();
    MidiInputSession session{fixture};

    // With `real`, a real engine plays what the schedule applies.
    explicit Rig(bool real = false, MidiRouting routing = {2, 15, 0}) {
        if (real) {
            engine.real = warm_engine(routing);
            engine.real_render.emplace(*engine.real);
        }
        input.emplace(std::move(*synth::TimedMidiInput::create(0, kRate, bounds.scheduling())));
        // The clock refuses anchors before its own creation.
        base = later(pcm::HostInstant::now(), 1'000'000'000);
        publish();
        session.set_routing(routing);
        auto binding = open_timed_midi_binding(input->clock, input->producer, bounds);
        EXPECT_TRUE(binding.has_value());
        EXPECT_TRUE(session.bind_output(std::move(*binding)).has_value());
    }

    // The instant of a stream frame, and of a point in microseconds.
    pcm::HostInstant at_frame(std::uint64_t f) const {
        return later(base, static_cast<std::int64_t>(f * 1'000'000'000 / kRate));
    }
    pcm::HostInstant at_us(std::uint64_t us) const { return later(base, static_cast<std::int64_t>(us) * 1000); }
    pcm::HostInstant anchor() const { return at_frame(frames); }
    std::uint64_t anchor_us() const { return frames * 1'000'000 / kRate; }

    void publish() { EXPECT_TRUE(input->writer.publish(frames, kBlock, anchor(), std::nullopt).has_value()); }
    void block(int count = 1) {
        for (int i = 0; i < count; ++i) {
            std::array<float, kBlock> left{};
            std::array<float, kBlock> right{};
            input->consumer.render(engine, left, right, synth::kCommandBudget);
            frames += kBlock;
            publish();
        }
    }

    void connect(bool audio_running = true) {
        session.handle_request(midi_request::Connect{"simulated"}, audio_running);
    }
    // A message whose device clock runs with the host: it happened at `us`
    // after the base and was received then.
    void inject(std::uint64_t us, std::initializer_list<std::uint8_t> bytes) {
        inject_into(*fixture->connected(), us, us, bytes);
    }
    void inject_into(MidiPacketQueue& queue, std::uint64_t device_us, std::uint64_t receive_us,
                     std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> data(bytes);
        MidiFixture::inject(queue, base, device_us, receive_us, data);
    }
    Status<std::string> poll(std::optional<pcm::HostInstant> now = std::nullopt) {
        return session.poll(256, now.value_or(anchor()));
    }
    // Polls and renders until the binding has finished any release.
    void settle() {
        for (int i = 0; i < 8 && (session.releasing() || !session.binding()->idle()); ++i) {
            block();
            EXPECT_TRUE(poll().has_value());
        }
    }
};

}  // namespace orrin::service::midi_rig
