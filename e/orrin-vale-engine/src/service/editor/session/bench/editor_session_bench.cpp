// Accepting the processor's answer to an Admit of the largest factory sound
// (the replacement preflight is not in it; the receipt's preparation and the
// local rebuild are), beside one plain compilation of that sound as the peer;
// and what preparing the transaction allocates.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../tests/factory_sound.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// The counting replacement pairs malloc with free; GCC cannot see that the
// replaced operators are the pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

const RequestIdentity kIdentity{{{1, 2}, {3, 4}}, 1};

RequestIdentity send(EditorSession& session, const PreparedEditTicket& ticket) {
    return send_prepared_edit(session, ticket,
                              [](const RequestWire&) { return Result<RequestIdentity, EditorSessionError>(kIdentity); })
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
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        auto ticket = session.prepare_transaction(session.document(), std::move(edit), BindingsWire{});
        allocations = g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(ticket);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_PrepareTransactionAllocations)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrin::service::editor
