// What a host pays to reach a playable instrument from the bundle: dlopen of
// the module, its factory and createInstance of the processor (which compiles
// the start-up sound) and of the controller. Cold opens and closes the module
// every time; warm keeps it loaded. And the processor's first getState.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/testing/build_path.hpp"

namespace {

using orrin::plugin::testing::MemoryStream;
using orrin::plugin::testing::Module;
namespace host = orrin::plugin::testing::host;

const std::string kModulePath = orrin::testing::build_path(ORRIN_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/OrrinVale.so";
const unsigned char kProcessorCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'V', 'S', 'T', '3', 0, 1};
const unsigned char kControllerCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'C', 'T', 'R', '3', 0, 1};

// Runs the module's entry before handing it out, so callers can ask for the factory at once.
// Failure aborts, since there would be nothing to measure.
Module open_module() {
    std::optional<Module> module = Module::open(kModulePath, nullptr);
    if (!module || !module->entry()) std::abort();
    return std::move(*module);
}

// Returns an object holding one reference, which the caller must release; the factory's own
// reference is given back here. The pointer has the type named by iid and is only viewed as
// FUnknown, so a caller may cast it to that interface and no other.
host::FUnknown* create(Module& module, const unsigned char (&cid)[16], const host::Uid& iid) {
    auto* factory = static_cast<host::IPluginFactory2*>(module.factory());
    void* obj = nullptr;
    if (factory->createInstance(reinterpret_cast<const char*>(cid), reinterpret_cast<const char*>(iid), &obj) !=
        host::kResultOk) {
        std::abort();
    }
    factory->release();
    return static_cast<host::FUnknown*>(obj);
}

// The module lives inside the loop, so its destruction is part of each iteration. The object must
// be released first, because its code belongs to the module.
void BM_ModuleCold(benchmark::State& state, const unsigned char (&cid)[16], const host::Uid& iid) {
    for (auto _ : state) {
        Module module = open_module();
        host::FUnknown* object = create(module, cid, iid);
        benchmark::DoNotOptimize(object);
        object->release();
    }
}

// With the module opened before the loop, an iteration covers fetching the factory, creating the
// object and releasing both.
void BM_ModuleWarm(benchmark::State& state, const unsigned char (&cid)[16], const host::Uid& iid) {
    Module module = open_module();
    for (auto _ : state) {
        host::FUnknown* object = create(module, cid, iid);
        benchmark::DoNotOptimize(object);
        object->release();
    }
}

void BM_ProcessorFirstGetState(benchmark::State& state) {
    Module module = open_module();
    for (auto _ : state) {
        // Creating and releasing the component happen with the clock stopped. A new component per
        // iteration makes each timed getState the first on its object; reusing one would measure
        // later calls instead.
        state.PauseTiming();
        auto* component = static_cast<host::IComponent*>(create(module, kProcessorCid, host::uid::IComponent));
        MemoryStream stream;
        state.ResumeTiming();
        if (component->getState(&stream) != host::kResultOk) std::abort();
        state.PauseTiming();
        component->release();
        state.ResumeTiming();
    }
}

// The second argument becomes the suffix of the benchmark's name, as in BM_ModuleCold/processor,
// and the rest are passed on after state. The class id and interface id must belong together, or
// create aborts.
BENCHMARK_CAPTURE(BM_ModuleCold, processor, kProcessorCid, host::uid::IComponent)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleWarm, processor, kProcessorCid, host::uid::IComponent)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleCold, controller, kControllerCid, host::uid::IEditController)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleWarm, controller, kControllerCid, host::uid::IEditController)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorFirstGetState)->Unit(benchmark::kMicrosecond);

}  // namespace
