// Accepting the processor's answer to an Admit of the largest factory sound
// (the replacement preflight is not in it; the receipt's preparation and the
// local rebuild are), beside one plain compilation of that sound as the peer;
// what preparing the transaction allocates; and exact values of 256 controls,
// set without compiling (the whole edit, and the values' application with the
// sound's digest alone), beside one compilation of the patch with those values
// and the whole edit made by compiling it.
#include <benchmark/benchmark.h>

#include <bit>
#include <optional>
#include <vector>

#include "../tests/factory_sound.hpp"
#include "orrin/service/editor/session/physical/baseline.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/replacement.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::service::editor {
namespace {

using testing::largest_factory_sound;

struct Fixture {
    HostSnapshot start;
    synth::Patch candidate = largest_factory_sound();
};

const Fixture& fixture() {
    static const Fixture f = [] {
        auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr).value();
        auto state = synth_host::initial_host_state(std::move(program)).value();
        const SessionRevision session{7, 1};
        return Fixture{HostSnapshot{state.state, session, {9, 1}, {session, session, session}}};
    }();
    return f;
}

EditorSession opened() {
    return EditorSession::open(fixture().start, nullptr, kHistoryLimitSteps, kHistoryLimitBytes, nullptr).value();
}

sound_design::PreparedEdit transaction(EditorSession& session) {
    return session.edits().begin("bench").replace_patch(fixture().candidate).value();
}

// The processor's genuine answer to the session's pending Admit.
ResultWire admitted(const EditorSession& session) {
    const auto& admit = std::get<RequestWire::Admit>(session.pending()->request.value);
    auto sound = admit.candidate.into_sound(std::nullopt).value();
    auto current = synth_host::prepare_host_state(fixture().start.state, nullptr, nullptr).value();
    auto next = synth_host::ReplacementDocument::build(current, sound.patch(), *sound.effects(),
                                                       binding_selection(admit.bindings))
                    .value();
    auto history = merged_history(next.state.allocation_history(), admit.allocations).value();
    next.state.store_allocation_history(merged_history(history, current.state.allocation_history()).value());
    const DocumentWire document{synth_host::write_checked_json(next.state).value(),
                                RevisionDto::from(SessionRevision{7, 2}), RevisionDto::from(AuthoringRevision{9, 2})};
    return ResultWire{ResultWire::Admitted{document}};
}

const RequestTicket kIdentity{1, 2, 1};

RequestTicket send(EditorSession& session, const PreparedEditTicket& ticket) {
    return transfer_prepared_edit(
               session, ticket, [](const RequestWire&) { return Result<RequestTicket, EditorSessionError>(kIdentity); })
        .value();
}

void BM_AcceptAdmitOfLargestSound(benchmark::State& state) {
    ResultWire answer;
    {
        EditorSession session = opened();
        (void)session.prepare_transaction(session.document(), transaction(session), BindingsWire{}).value();
        answer = admitted(session);
    }
    for (auto _ : state) {
        state.PauseTiming();
        EditorSession session = opened();
        auto ticket = session.prepare_transaction(session.document(), transaction(session), BindingsWire{}).value();
        send(session, ticket);
        state.ResumeTiming();
        auto flag = session.accept_result(ticket, kIdentity, answer);
        if (!flag) state.SkipWithError("refused");
        benchmark::DoNotOptimize(flag);
        state.PauseTiming();
        session = opened();  // teardown outside the timing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AcceptAdmitOfLargestSound)->Unit(benchmark::kMillisecond);

// The peer: one plain compilation of the same sound.
void BM_CompileLargestSound(benchmark::State& state) {
    const synth::Patch& patch = fixture().candidate;
    for (auto _ : state) {
        auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
        benchmark::DoNotOptimize(program);
    }
}
BENCHMARK(BM_CompileLargestSound)->Unit(benchmark::kMillisecond);

void BM_PrepareTransactionAllocations(benchmark::State& state) {
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorSession session = opened();
        auto edit = transaction(session);
        state.ResumeTiming();
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        auto ticket = session.prepare_transaction(session.document(), std::move(edit), BindingsWire{});
        allocations = orrin::testing::thread_heap_counts().allocations - before;
        benchmark::DoNotOptimize(ticket);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_PrepareTransactionAllocations)->Unit(benchmark::kMillisecond);

// The largest factory sound grown to 256 continuous parameters, and a new
// value for each.
struct ValuesFixture {
    HostSnapshot start;
    std::vector<ControlWire> values;
    synth::Patch patch;
};

const ValuesFixture& values_fixture() {
    static const ValuesFixture f = [] {
        synth::Patch patch = testing::largest_sound_of_256_controls();
        auto program = synth::compile::compile_patch(patch, nullptr, nullptr).value();
        auto state = synth_host::initial_host_state(std::move(program)).value();
        const SessionRevision session{7, 1};
        ValuesFixture out{
            HostSnapshot{state.state, session, {9, 1}, {session, session, session}}, {}, std::move(patch)};
        EditorSession opened =
            EditorSession::open(out.start, nullptr, kHistoryLimitSteps, kHistoryLimitBytes, nullptr).value();
        out.values = testing::new_values_of_256_controls(opened.edits().current());
        return out;
    }();
    return f;
}

void BM_PrepareControlValues256(benchmark::State& state) {
    const ValuesFixture& f = values_fixture();
    if (f.values.size() != kMaxControlUpdates) state.SkipWithError("fewer than 256 controls");
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<EditorSession> session =
            EditorSession::open(f.start, nullptr, kHistoryLimitSteps, kHistoryLimitBytes, nullptr).value();
        state.ResumeTiming();
        auto ticket = session->prepare_control_values(session->document(), "set", f.values, BindingsWire{});
        if (!ticket) state.SkipWithError("refused");
        benchmark::DoNotOptimize(ticket);
        state.PauseTiming();
        session.reset();  // teardown outside the timing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareControlValues256)->Unit(benchmark::kMillisecond);

// The part of it that takes the place of compiling: the values applied to a
// copy of the compiled program, and the sound's digest.
void BM_ApplyControlValues256(benchmark::State& state) {
    const ValuesFixture& f = values_fixture();
    EditorSession session =
        EditorSession::open(f.start, nullptr, kHistoryLimitSteps, kHistoryLimitBytes, nullptr).value();
    for (auto _ : state) {
        auto sound = apply_control_values(session.edits().current(), f.values);
        if (!sound) state.SkipWithError("refused");
        benchmark::DoNotOptimize(sound);
    }
}
BENCHMARK(BM_ApplyControlValues256)->Unit(benchmark::kMillisecond);

synth::Patch with_values(const ValuesFixture& f) {
    synth::Patch patch = f.patch;
    for (const ControlWire& value : f.values) {
        const auto& p = std::get<ControlWire::Parameter>(value.value);
        for (auto& node : patch.nodes)
            if (node.id == p.key.node)
                node.parameters.set(p.key.parameter, synth::MappingValue::binary32(std::bit_cast<float>(p.bits)));
    }
    return patch;
}

// The peer: the same values stored in the patch, then the patch compiled.
void BM_CompileWith256Values(benchmark::State& state) {
    const ValuesFixture& f = values_fixture();
    for (auto _ : state) {
        auto program = synth::compile::compile_patch(with_values(f), nullptr, nullptr);
        if (!program) state.SkipWithError("refused");
        benchmark::DoNotOptimize(program);
    }
}
BENCHMARK(BM_CompileWith256Values)->Unit(benchmark::kMillisecond);

// The whole edit made the other way: the patch with the values replaces the
// sound's (compiled again), then the same transaction is prepared.
void BM_PrepareRecompiledValues256(benchmark::State& state) {
    const ValuesFixture& f = values_fixture();
    const synth::Patch patch = with_values(f);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<EditorSession> session =
            EditorSession::open(f.start, nullptr, kHistoryLimitSteps, kHistoryLimitBytes, nullptr).value();
        state.ResumeTiming();
        auto edit = session->edits().begin("set").replace_patch(patch);
        if (!edit) state.SkipWithError("refused");
        auto ticket = session->prepare_transaction(session->document(), std::move(*edit), BindingsWire{});
        if (!ticket) state.SkipWithError("refused");
        benchmark::DoNotOptimize(ticket);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareRecompiledValues256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrin::service::editor
