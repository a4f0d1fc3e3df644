/*
 * Puts together the parts of one output: it wires the schedule, the live-input queue and the
 * sequence updates between a renderer and the host side, and sets up the optional features that
 * the request asks for. The effects hand-off and the render policy are applied before the engine
 * moves into the renderer; recording and observation follow, since they are attached through the
 * renderer. The first failure ends create() with its error, and the parts built so far are
 * destroyed.
 */
#include "orrin/synth/output/prepared_output.hpp"

#include <atomic>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/offline/render_policy.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint64_t kMaxScheduleCapacity = 16384;

// Names the engine of each prepared output for its source-program
// publications.
EngineIdentity next_output_identity() noexcept {
    // Relaxed order is enough, as the counter needs only distinct values and orders no other data.
    static std::atomic<std::uint64_t> next{1};
    return {0x6f75747075740000, next.fetch_add(1, std::memory_order_relaxed)};
}

// A negative span becomes zero, so the cast to unsigned cannot wrap. 1.5 s gives 1 second and
// 500000000 ns.
MidiDuration duration(std::chrono::nanoseconds span) noexcept {
    const auto nanos = static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 0));
    return {nanos / 1'000'000'000, static_cast<std::uint32_t>(nanos % 1'000'000'000)};
}

template <class E>
std::unexpected<PreparedOutputError> refuse(E error) {
    return std::unexpected(PreparedOutputError(PreparedOutputError::Cause(std::move(error))));
}

}  // namespace

std::string PreparedOutputError::message() const {
    if (std::holds_alternative<Own>(cause_)) return "schedule capacity must be at most 16384 commands";
    // These three alternatives have a free message() function; the visit below handles those with
    // a member and returns an empty string for one that has neither.
    if (const auto* e = std::get_if<pcm::AudioClockError>(&cause_)) return pcm::message(*e);
    if (const auto* e = std::get_if<RecordingError>(&cause_)) return synth::message(*e);
    if (const auto* e = std::get_if<pcm::WaveformCaptureError>(&cause_)) return pcm::message(*e);
    return std::visit(
        [](const auto& e) -> std::string {
            if constexpr (requires { e.message(); }) {
                return e.message();
            } else {
                return {};
            }
        },
        cause_);
}

Result<PreparedOutput, PreparedOutputError> PreparedOutput::create(Engine engine, const OutputRequest& request,
                                                                   float engine_rate, std::uint32_t device_rate) {
    const OutputConfig& config = request.config;
    // Tested before the slot count and the queues are derived from it: 16384 passes, 16385 is
    // refused.
    if (request.schedule_capacity > kMaxScheduleCapacity) return refuse(PreparedOutputError::Own::ScheduleCapacity);
    const std::uint64_t slots = ScheduleChannel::slot_count(request.schedule_capacity);
    auto commands = std::make_shared<LiveInputQueue>(slots);
    auto returns = std::make_shared<LiveInputQueue>(kReturnRingCapacity);
    auto [producer, consumer] = ScheduleChannel::create(request.schedule_capacity);

    std::optional<EffectsHandoff> effects;
    if (request.output_effects) {
        // The engine moves through enable() and back, so it must not be used between the two
        // moves.
        auto enabled = EffectsHandoff::enable(std::move(engine), 0);
        if (!enabled) return refuse(OutputRenderError(std::move(enabled.error())));
        engine = std::move(*enabled);
        auto taken = EffectsHandoff::take(engine);
        check(taken.has_value(), "a fresh hand-off hands out its producer");
        effects.emplace(std::move(*taken));
    }

    if (config.render_ahead) {
        if (auto applied = apply_render_policy(*config.render_ahead, engine); !applied) {
            return refuse(std::move(applied.error()));
        }
    }

    std::unique_ptr<OutputSourcePrograms> programs;
    std::shared_ptr<SourceProgramStatus> program_status;
    if (config.source_programs) {
        // Validation has to ensure this pairing beforehand; here a missing policy is a failed
        // check, not a returned error.
        check(engine.replacement_policy().has_value(), "source programs validated with replacement policy");
        programs = std::make_unique<OutputSourcePrograms>(next_output_identity(), *config.source_programs);
        program_status = programs->status();
    }

    auto [updates, receiver] = std::move(*sync::handoff_channel<SequenceUpdate>(4));
    const std::uint64_t passes = live_input_pass_limit(request.schedule_capacity);
    const auto rate = static_cast<std::uint32_t>(std::lround(engine_rate));
    // A second owner of the same queue, taken before the other pointer is moved away: what is
    // pushed through out.commands is what the renderer pops.
    std::shared_ptr<LiveInputQueue> live_input = commands;
    PreparedOutput out{std::move(commands),
                       std::move(returns),
                       std::move(producer),
                       std::move(updates),
                       std::move(effects),
                       std::move(program_status),
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       OutputEngineRenderer(std::move(engine), std::move(consumer), std::move(live_input), passes,
                                            std::move(programs), std::move(receiver))};

    // The programs now belong to the renderer, so the publisher is made from its pointer and not
    // from the moved-out local.
    if (OutputSourcePrograms* sources = out.renderer.sources()) out.source_publisher.emplace(*sources);
    if (config.frame_clock) {
        const MidiSchedulingBounds bounds{duration(config.frame_clock->horizon),
                                          duration(config.frame_clock->maximum_age)};
        auto input = TimedMidiInput::create(request.schedule_capacity, rate, bounds);
        if (!input) return refuse(input.error());
        out.timed_input.emplace(std::move(*input));
    }
    if (config.command_recording) {
        // Must come before the structural writer, which fails with InvalidTake when no recording
        // is running.
        auto recorder = out.renderer.start_recording(rate, *config.command_recording);
        if (!recorder) return refuse(recorder.error());
        out.command_recording.emplace(std::move(*recorder));
    }
    if (const auto& structural = config.structural_recording) {
        auto writer = out.renderer.attach_recording_writer(structural->snapshot_capacity, structural->byte_budget,
                                                           structural->queue_capacity);
        if (!writer) return refuse(std::move(writer.error()));
        out.structural_recording.emplace(std::move(*writer));
    }
    if (const auto& observation = config.observation) {
        auto client = out.renderer.attach_observation(rate, observation->packets, observation->interval_us);
        if (!client) return refuse(std::move(client.error()));
        out.observation.emplace(std::move(*client));
    }
    if (request.waveform_capture) {
        // The capture uses the device rate; the recording, the observation and the MIDI input use
        // the rounded engine rate.
        auto capture = pcm::WaveformCapture::create(device_rate);
        if (!capture) return refuse(capture.error());
        out.capture.emplace(std::move(*capture));
    }
    return out;
}

}  // namespace orrin::synth
