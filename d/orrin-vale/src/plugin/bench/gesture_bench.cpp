// Host gestures through the registry with a host that answers at once: one
// whole gesture (begin, perform, end) and one perform inside an open gesture,
// beside the peer: the value check and a direct performEdit call with no
// registry, lock or callback word. And the coordinator's fingerprint of a full
// host panel state, beside SipHash-1-3 over 1 KiB. Each reports its heap
// allocations per iteration (a warm perform makes none).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "orrin/base/siphash.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/view/coordinator/private/unbound_fingerprint.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
namespace host = orrin::plugin::testing::host;

// Answers each edit call at once with success and stores nothing, which leaves the cost of a
// gesture to the controller's side.
class TrivialHandler final : public host::IComponentHandler {
public:
    host::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        // Refuses each interface asked for, after clearing the out pointer so that the caller is
        // not left with a stale one.
        return host::kNoInterface;
    }
    std::uint32_t addRef() override { return ++count_; }
    // Reaching zero deletes nothing, because the handler is a member of Controller and lives
    // exactly as long as it does.
    std::uint32_t release() override { return --count_; }
    host::tresult beginEdit(std::uint32_t) override { return host::kResultOk; }
    host::tresult performEdit(std::uint32_t, double value) override {
        // Makes the compiler produce the value even though the handler ignores it.
        benchmark::DoNotOptimize(value);
        return host::kResultOk;
    }
    host::tresult endEdit(std::uint32_t) override { return host::kResultOk; }
    host::tresult restartComponent(std::int32_t) override { return host::kResultOk; }

private:
    std::uint32_t count_ = 1;
};

// Sets up a controller ready for gestures: created, initialised, given the handler, then read for
// the target, law and value of slot 0. A failed creation or initialisation, or an unbound slot 0,
// aborts, since the timings would mean nothing.
struct Controller {
    Controller() {
        auto made = controller::create_edit_controller();
        if (!made) std::abort();
        raw = *made;
        // The same object seen through the test kit's interface type. The cast adds no reference,
        // so the destructor releases through ec alone and not through raw as well.
        ec = reinterpret_cast<host::IEditController*>(raw);
        if (ec->initialize(nullptr) != host::kResultOk) std::abort();
        ec->setComponentHandler(&handler);
        // The lock ends with the constructor. Target, plain value and law are kept as members so
        // that the benchmarks need not lock the model for them.
        auto model = shared().model.lock();
        const auto binding = (*model)->bank.binding(0);
        if (!binding) std::abort();
        target = binding->target();
        // Gestures take plain values, so the normalised 0.25 is converted with the binding's own
        // mapping.
        plain = binding->plain_of_normalized(0.25);
        law = binding->law();
    }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    // Terminate comes before the last release. The handler is still alive during both calls,
    // because members are destroyed only after this body has run.
    ~Controller() {
        ec->terminate();
        ec->release();
    }
    controller::ControllerShared& shared() const { return *controller::controller_shared(raw); }

    TrivialHandler handler;
    vst::IEditController* raw = nullptr;
    host::IEditController* ec = nullptr;
    synth_host::HostTarget target;
    double plain = 0.0;
    // The initial law only lets the member be constructed; the constructor replaces it with the
    // law of slot 0.
    synth_host::BindingLaw law = synth_host::BindingLaw::macro(synth::MapPrecision::Binary32);
};

// Expects a count taken after the setup, so that building the fixture is left out. The average
// divides by the iterations: 3000 allocations over 1000 iterations show as 3.
void count_allocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(bench_allocations() - before), benchmark::Counter::kAvgIterations);
}

void BM_WholeGesture(benchmark::State& state) {
    Controller c;
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        // The token ties the three calls together. Ending the gesture in the same iteration lets
        // the next begin on this target start with none open.
        auto token = controller::begin_gesture(c.shared(), c.target);
        if (!token) std::abort();
        benchmark::DoNotOptimize(controller::perform_gesture(c.shared(), *token, c.plain));
        if (!controller::end_gesture(c.shared(), *token)) std::abort();
    }
    count_allocations(state, before);
}
BENCHMARK(BM_WholeGesture);

void BM_PerformInOpenGesture(benchmark::State& state) {
    Controller c;
    auto token = controller::begin_gesture(c.shared(), c.target);
    if (!token) std::abort();
    // One perform before the count starts keeps first-use allocations out of the result.
    if (!controller::perform_gesture(c.shared(), *token, c.plain)) std::abort();  // warm
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) benchmark::DoNotOptimize(controller::perform_gesture(c.shared(), *token, c.plain));
    count_allocations(state, before);
}
BENCHMARK(BM_PerformInOpenGesture);

// Peer: what a perform must do at least, without its bookkeeping.
void BM_PeerCheckAndPerformEdit(benchmark::State& state) {
    Controller c;
    host::IComponentHandler* handler = &c.handler;
    for (auto _ : state) {
        // The check returns the normalised value for the plain one, and that is what the handler
        // gets, as in a real gesture.
        auto normalized = controller::check_gesture_value(c.law, c.plain);
        if (!normalized) std::abort();
        benchmark::DoNotOptimize(handler->performEdit(0, *normalized));
    }
}
BENCHMARK(BM_PeerCheckAndPerformEdit);

void BM_CoordinatorFingerprint(benchmark::State& state) {
    std::vector<synth_host::HostTarget> bound;
    // Gives the observation 1024 distinct targets, macros 0 to 1023.
    for (std::uint32_t i = 0; i < 1024; ++i) bound.push_back(synth_host::HostTarget::macro(i));
    const std::string status = "Host accepted the edit; waiting for audio to render it.";
    const std::string diagnostics = "output scope 2 channels, 4096 frames, peak -3.1 dBFS, 1 overrun";
    const bool view_flags[] = {true, false, true, true, false, false, true, false};
    // One text is absent, so the fingerprint input has both present and missing entries.
    const std::optional<std::string_view> view_texts[] = {"Filter 1", std::nullopt, "cutoff", "1.25 kHz"};
    view::UnboundState unbound;
    // Puts a batch ticket in place, so the state is hashed with a batch present.
    unbound.batch = view::UnboundBatchTicket{};
    view::CoordinatorFingerprintInput in;
    in.connection = 3;
    in.refresh_counter = 12;
    in.authoring_counter = 40;
    in.document_generation = 7;
    in.pending_values = 3;
    in.request_pending = true;
    in.session_revision = synth_host::SessionRevision{3, 7};
    in.observation = view::UnboundObservation{{3, 7}, {3, 9}, bound, true};
    in.status_time = 123456789;
    in.owner = 11;
    in.owner_counter = 2;
    in.status_text = status;
    in.diagnostics_summary = diagnostics;
    in.view_flags = view_flags;
    in.view_texts = view_texts;
    // Taken after the vectors and texts are built, so only allocations made by the fingerprint
    // calls are counted.
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) benchmark::DoNotOptimize(view::coordinator_fingerprint(unbound, in));
    count_allocations(state, before);
}
BENCHMARK(BM_CoordinatorFingerprint);

void BM_PeerSipHash1KiB(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(1024, 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(siphash13(bytes));
}
BENCHMARK(BM_PeerSipHash1KiB);

}  // namespace
