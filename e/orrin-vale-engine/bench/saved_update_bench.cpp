// A saved update's round trip: a curve edit of a replaying performance from
// its start to its confirmation, with the engine worker's saved-control step
// and the render side's block boundary run once per pass. Reports the time
// per update and the worker passes it took (`passes`).
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "orrin/service/performance/saved_update.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"

namespace {

using namespace orrin;
using namespace orrin::service;
namespace sd = sound_design;

constexpr std::uint64_t kStream = 41;

// One modular track holding a chord for a second.
synth::PerformanceProject chord() {
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    synth::SceneDescription d;
    d.tracks = {
        synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*program}, 4}, std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(48000, std::move(d), {});
    std::vector<synth::RecordedCommand> commands;
    for (std::uint8_t key : {60, 64, 67}) {
        commands.push_back({synth::command::Note{0, synth::note_command::NoteOn{key, 0.0f, 0.5f}}, 0, commands.size()});
    }
    synth::TakeMetadata m;
    m.end_frame = 48000;
    m.next_sequence = m.command_count = commands.size();
    m.closed = true;
    return *synth::PerformanceProject::create(std::move(*scene), *synth::Take::validate(m, std::move(commands)),
                                              std::nullopt);
}

// The render side: admits every revision and then plays its project.
class Target final : public synth::ControlTarget {
public:
    synth::OwnerReceipt receipt;
    synth::OwnerReceipt owner_receipt() const override { return receipt; }
    synth::ControlAdmission admit(std::unique_ptr<synth::ControlPayload> payload) override {
        const auto* revision = dynamic_cast<const synth::ControlRevision*>(payload.get());
        receipt = synth::OwnerReceipt{revision->source_owner(), revision->project(), revision->next_revision()};
        return {std::nullopt, std::move(payload)};
    }
};

void BM_SavedUpdateRoundTrip(benchmark::State& state) {
    auto headless = PlaybackSession::new_headless(nullptr);
    PlaybackSession& session = headless.session;
    auto starter = JobStarter::create(std::make_shared<WakeListener>());
    auto authoring = *PerformanceAuthoring::open_project(chord(), kPerformanceHistoryEntries, kPerformanceHistoryBytes,
                                                         std::nullopt);
    const auto& head = authoring.current().content->project;
    auto [control, render_side] = synth::ControlEndpoint::create(synth::SavedSource::create(*head), 512);
    Target render;
    render.receipt = control.saved();
    SavedControlEndpoint endpoint(std::move(control), saved_source_token(head), 1, authoring.counter(), kStream);
    const auto publish = [&] {
        PlaybackSnapshot status;
        status.audio_running = status.performance_replay = true;
        status.replay_stream = kStream;
        status.saved_binding = std::pair{std::uint64_t{1}, endpoint.revision()};
        status.saved_controls_open = !endpoint.admitted();
        session.publish_snapshot(status);
    };
    // The warm patch's low-pass cutoff (node 4).
    const synth::ParameterId cutoff = synth::ParameterId::parse("cutoff").value();
    const synth::AutomationTarget cutoff_target{0, 0, 4, cutoff.code_byte(), cutoff.index()};
    std::uint64_t passes = 0;
    std::uint64_t step = 0;
    for (auto _ : state) {
        publish();
        const float hz = 500.0f + 100.0f * static_cast<float>(step++ % 8);
        synth::AutomationLane lane{
            cutoff_target,
            {synth::AutomationPoint{24000, synth::MappingValue::binary32(hz), synth::AutomationCurve::Step}}};
        // One lane, its value changed by every update after the first.
        std::vector<sd::PerformanceEdit> edit;
        if (authoring.current().content->automation->lanes().empty()) {
            edit.push_back(sd::performance_edits::AddLane{std::move(lane)});
        } else {
            edit.push_back(sd::performance_edits::ReplaceLane{0, std::move(lane)});
        }
        auto job = SavedUpdateJob::start_edit(session, authoring, 1, "Curve", std::move(edit));
        if (!job) {
            state.SkipWithError(job.error().c_str());
            return;
        }
        while (true) {
            PerformanceTaskEvent event = (*job)->poll(1, &authoring, session, starter);
            if (std::holds_alternative<task_event::Confirmed>(event)) break;
            if (auto* m = std::get_if<task_event::Message>(&event)) {
                state.SkipWithError(m->text.c_str());
                return;
            }
            // One worker pass: a command handled, the render side at a block boundary, receipts reclaimed.
            if (auto command = headless.receivers.saved_controls.try_recv()) endpoint.handle(std::move(*command));
            render_side.serve(render);
            endpoint.reclaim();
            ++passes;
            std::this_thread::yield();
        }
    }
    state.counters["passes"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SavedUpdateRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
