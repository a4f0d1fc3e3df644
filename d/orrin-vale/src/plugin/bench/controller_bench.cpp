// The edit controller's host-facing parameter calls through its table:
// getParameterInfo over all 1120 parameters, and one text each way for a
// module-parameter slot, a vacant slot and a channel control, beside the
// peer: std::to_chars and std::from_chars alone on the same numbers.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>

#include "orrin/plugin/controller/edit_controller.hpp"

namespace {

using namespace orrin::plugin;
using orrin::synth_host::BindingLaw;

// Holds the one reference to a new controller and gives it back in the destructor. Copying is
// deleted because a second owner would release the same reference again.
struct Bench {
    Bench() {
        auto made = controller::create_edit_controller();
        if (!made) std::abort();
        ec = *made;
        // The lock lasts until the constructor returns, so the timed calls do not run while this
        // code holds it.
        auto model = controller::controller_shared(ec)->model.lock();
        // Empty entries are skipped and the first module-parameter binding wins; with no such
        // binding, module keeps its initial 0.
        for (const auto& binding : (*model)->bank.iter()) {
            if (binding && binding->law().kind() == BindingLaw::Kind::ModuleParameter) {
                module = binding->slot();
                break;
            }
        }
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    ~Bench() { vst::release(ec); }
    vst::IEditController* ec = nullptr;
    vst::ParamID module = 0;
};

constexpr vst::ParamID kVacant = 1023;
// Lies far above the slot ids 0 to 1023, so it cannot collide with a binding slot.
constexpr vst::ParamID kBendRange = 0x10004;

// Turns the benchmark argument into a parameter id; a value other than 0 or 1 selects the bend
// range.
vst::ParamID id_of(const Bench& b, std::int64_t which) {
    return which == 0 ? b.module : which == 1 ? kVacant : kBendRange;
}

void BM_ParameterInfoAll(benchmark::State& state) {
    Bench b;
    vst::ParameterInfo info;
    for (auto _ : state) {
        for (vst::int32 i = 0; i < 1120; ++i) benchmark::DoNotOptimize(b.ec->vtbl->getParameterInfo(b.ec, i, &info));
    }
    // Counts single calls, so the reported rate is per parameter and not per pass over all of
    // them.
    state.SetItemsProcessed(state.iterations() * 1120);
}
BENCHMARK(BM_ParameterInfoAll);

// Arg: 0 module parameter, 1 vacant slot, 2 bend range.
void BM_ParamStringByValue(benchmark::State& state) {
    Bench b;
    const vst::ParamID id = id_of(b, state.range(0));
    vst::String128 text;
    double v = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.ec->vtbl->getParamStringByValue(b.ec, id, v, text));
        // The value moves by 0.001 so that successive texts differ. The first value to reach 1.0
        // or more is still converted once before the walk restarts at 0.
        v = v >= 1.0 ? 0.0 : v + 0.001;
    }
}
BENCHMARK(BM_ParamStringByValue)->Arg(0)->Arg(1)->Arg(2);

void BM_ParamValueByString(benchmark::State& state) {
    Bench b;
    const vst::ParamID id = id_of(b, state.range(0));
    vst::String128 typed;
    // The controller writes the text itself, once and outside the loop, so the timed calls parse
    // the form that it produces for this parameter.
    b.ec->vtbl->getParamStringByValue(b.ec, id, 0.37, typed);
    double v = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.ec->vtbl->getParamValueByString(b.ec, id, typed, &v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParamValueByString)->Arg(0)->Arg(1)->Arg(2);

// The peers: the number conversion alone.
void BM_PeerToCharsFixed9(benchmark::State& state) {
    // Large enough for any finite double in this format: at most a sign, 309 digits, the point and
    // nine decimals, 320 characters in all.
    char buffer[400];
    double v = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, 120.0 * v, std::chars_format::fixed, 9));
        v = v >= 1.0 ? 0.0 : v + 0.001;
    }
}
BENCHMARK(BM_PeerToCharsFixed9);

void BM_PeerFromChars(benchmark::State& state) {
    // The text that the fixed format with nine decimals gives for 120.0 * 0.37, so both number
    // peers work on the same kind of text.
    const std::string text = "44.400000000";
    double v = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PeerFromChars);

}  // namespace
