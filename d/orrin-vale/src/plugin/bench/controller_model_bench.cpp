// The controller's model services the editor asks each frame or each answer:
// the model fingerprint over the 1024 slots, beside the peer SipHash-1-3 over
// the same number of bytes in one piece; and adopting a snapshot answer of
// the 1024-binding default state, beside the peer that only parses and
// prepares the same text (what the adoption adds is the comparison and the
// swap).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "orrin/base/siphash.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace {

using namespace orrin::plugin;
namespace ed = orrin::service::editor;

struct Held {
    Held() {
        auto made = controller::create_edit_controller();
        if (!made) std::abort();
        ec = *made;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { vst::release(ec); }
    controller::ControllerShared& shared() const { return *controller::controller_shared(ec); }
    vst::IEditController* ec = nullptr;
};

void BM_ModelFingerprint(benchmark::State& state) {
    Held held;
    for (auto _ : state) benchmark::DoNotOptimize(controller::model_fingerprint(held.shared()));
}
BENCHMARK(BM_ModelFingerprint);

// The bytes the fingerprint reads: counter, identity, flags, values, effects.
void BM_SipHashSameBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(8 + 8 + 1024 + 8 + 1024 * 8 + 8, 0x5a);
    for (auto _ : state) benchmark::DoNotOptimize(orrin::siphash13(bytes));
}
BENCHMARK(BM_SipHashSameBytes);

ed::ResultWire::Snapshot default_snapshot(const Held& held) {
    auto model = held.shared().model.lock();
    if (!model) std::abort();
    auto text = (*model)->state.write_json();
    if (!text) std::abort();
    return {ed::DocumentWire{*text,
                             {1, orrin::synth_host::RevisionKind::Session, 3, 7},
                             {1, orrin::synth_host::RevisionKind::Authoring, 3, 9}},
            {},
            std::nullopt};
}

void BM_AdoptSnapshot1024Bindings(benchmark::State& state) {
    Held held;
    const ed::EditorResult answer = default_snapshot(held);
    for (auto _ : state) {
        if (!controller::adopt_document(held.shared(), answer)) std::abort();
    }
}
BENCHMARK(BM_AdoptSnapshot1024Bindings)->Unit(benchmark::kMicrosecond);

void BM_PrepareSameSnapshotOnly(benchmark::State& state) {
    Held held;
    const auto snapshot = default_snapshot(held);
    auto& shared = held.shared();
    const auto program = (*shared.model.lock())->program;
    for (auto _ : state) {
        auto parsed = orrin::synth_host::parse_host_state(snapshot.document.state);
        if (!parsed) std::abort();
        auto prepared =
            orrin::synth_host::prepare_host_state(std::move(parsed).value(), &program.get(), &shared.budget);
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_PrepareSameSnapshotOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
