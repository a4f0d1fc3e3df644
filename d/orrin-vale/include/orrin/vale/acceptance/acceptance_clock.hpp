// The musical clock acceptance run: the editor's clock widgets and a computer
// key, driven headlessly on a session without a worker, must reach an engine
// as the same timed commands, at the same frames, as a literal script applied
// one frame at a time to a second engine, and both must sound the same bits.
// Also the small session-side pieces the run stands on: the clock control
// that plays the worker's part for clock requests and the harness view of a
// headless session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/clock_change.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/schedule/channel.hpp"

namespace orrin::vale::app {

// ---- Session side ----

// A headless session seen from the driver that plays its worker: the clock
// record the editor writes and the snapshot the editor reads.
class SessionHarness {
public:
    explicit SessionHarness(service::PlaybackSession& session) noexcept : session_(&session) {}

    service::MusicalSettings control_state() const { return session_->musical_settings(); }
    // The clock request the editor posted, once.
    std::optional<std::pair<service::MusicalTime, std::uint64_t>> take_control_notice() {
        return session_->take_clock_change();
    }
    void apply_control_update(const service::ClockCompletion& completion) {
        session_->publish_clock_update(completion);
    }
    void publish_snapshot(service::PlaybackSnapshot snapshot) { session_->publish_snapshot(std::move(snapshot)); }

private:
    service::PlaybackSession* session_;
};

// The clock of one engine as the worker keeps it: one editor request at a
// time, submitted to the engine's schedule as one MusicalTime command and
// followed until the render side applied it.
class MusicalClockControl {
public:
    // The tempo must be finite and in (0, 1000000] BPM.
    static Result<MusicalClockControl, std::string> create(const service::MusicalTime& state);

    // Refused with "Previous clock request still owns its completion" while one is pending.
    Status<std::string> accept(const service::MusicalTime& change, std::uint64_t request_id);
    // Submits the pending request at `frame`, or reads its receipt: the
    // completion once it was applied or refused.
    std::optional<service::ClockCompletion> poll(synth::ScheduleProducer& producer, std::uint64_t frame);
    // Audio ends: the completion of a request still held, which says
    // "Audio stopped before applying the clock change" when it was not applied.
    std::optional<service::ClockCompletion> finish();

    // The state the applied requests have made.
    const service::MusicalTime& state() const noexcept { return state_; }
    bool busy() const noexcept { return change_.busy(); }

private:
    explicit MusicalClockControl(const service::MusicalTime& state) : state_(state) {}
    void record(const std::optional<service::ClockCompletion>& completion);

    service::MusicalTime state_;
    service::ClockChange change_;
};

// Same commands at the same frames, in the same order.
bool timed_commands_equal(std::span<const synth::TimedCommand> a, std::span<const synth::TimedCommand> b);

// ---- The run ----

// Seams for tests that must see the run fail where a fault would show.
struct ClockFixtureHooks {
    // Typed where the script types the second tempo, "90.12500000000001".
    std::optional<std::string> second_tempo_text;
    // Reads the held position as if the clock kept counting while paused.
    bool advancing_pause = false;
};

struct ClockFixtureResult {
    synth::PerformanceProject project;
    // The native engine's applied commands, in order.
    std::vector<synth::TimedCommand> trace;
    // Interleaved stereo, left first: the native run and the literal oracle.
    std::vector<float> pcm;
    std::vector<float> oracle_pcm;
    // The frames of each render, in script order.
    std::vector<std::uint64_t> renders;
    service::MusicalTime initial_clock;
    service::MusicalTime final_clock;
    // The prepared sound: its factory identity and its validated patch text.
    std::string sound_identity;
    std::string patch_text;
};

inline constexpr std::string_view kClockSnapshotStatus = "Device-free clock source";

Result<ClockFixtureResult, std::string> musical_clock_fixture_script(std::uint32_t rate, synth::RenderQuality quality,
                                                                     const ClockFixtureHooks& hooks = {});

}  // namespace orrin::vale::app
