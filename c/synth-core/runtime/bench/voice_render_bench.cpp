// Nanoseconds per voice-frame of `render_voice_add` for four patch shapes at
// each render quality, and 64 voices × 256-frame blocks as a fraction of the
// 5.33 ms those frames last at 48 kHz.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/synth/modular/storage/plan.hpp"

namespace {

using namespace orrin::synth;

// Times the voice renderer directly, without an instrument around it. Small helpers assemble a
// patch as JSON text, which is compiled, optionally given a delay plan, and turned into separately
// built voices that each hold one note. The benchmark adds all voices into one stereo block per
// pass and takes its own clock readings around that work. Shape, quality and voice count come from
// the benchmark arguments, and the first two also index the name tables.
constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 256;
constexpr const char* kQualities[] = {"x1", "x2", "x4"};
// Ends in a comma because document places it directly before the quality field; the binary32 form
// inserts an empty string there.
constexpr const char* kWide =
    R"("control_precision":"precise","signal_precision":"binary64","parameter_precision":"binary64",)"
    R"("target_precision":"binary64",)";

// The wide form puts an empty binary64 object inside the parameters. The inner braces are single
// because that text is an argument, not a format string.
std::string node(int id, std::string_view kind, bool wide) {
    return fmt::format(R"({{"id":{},"kind":{},"parameters":{}}})", id, kind, wide ? R"({"binary64":{}})" : "{}");
}

// Always reads port 0 of the source; only the destination port varies.
std::string cable(int from, int to, int port) {
    return fmt::format(R"({{"from":{{"node":{},"port":0}},"to":{{"node":{},"port":{}}},"scale":1.0,"offset":0.0}})",
                       from, to, port);
}

std::string document(const std::vector<std::string>& nodes, const std::vector<std::string>& cables, int output,
                     int quality, bool wide) {
    return fmt::format(R"({{"schema_version":46,"name":"b",{}"quality":"{}","nodes":[{}],"cables":[{}],"output":{},)"
                       R"("voice":{{"envelope":{{"attack_ms":1,"decay_ms":50,"sustain":0.7,"release_ms":20}},)"
                       R"("velocity_amount":1,"gain":1}}}})",
                       wide ? kWide : "", kQualities[quality], fmt::join(nodes, ","), fmt::join(cables, ","), output);
}

constexpr const char* kOscillator = R"({"type":"oscillator","waveform":"saw"})";
constexpr const char* kFilter = R"({"type":"filter","mode":"lowpass"})";

// Oscillator → filter → VCA → output, binary32 or binary64.
std::string chain(int quality, bool wide) {
    // Ids run from 1 to 4 in list order. with_transport relies on that order when it addresses the
    // filter and the VCA by index.
    return document({node(1, kOscillator, wide), node(2, kFilter, wide), node(3, R"({"type":"vca"})", wide),
                     node(4, R"({"type":"output"})", wide)},
                    {cable(1, 2, 0), cable(2, 3, 0), cable(3, 4, 0)}, 4, quality, wide);
}

// 32 nodes: eight oscillator → filter → VCA lines (LFOs on the VCA controls),
// two mixers, an envelope and the output.
std::string mixed(int quality) {
    std::vector<std::string> nodes;
    std::vector<std::string> cables;
    for (int line = 0; line < 8; ++line) {
        const int base = 1 + 3 * line;
        nodes.push_back(node(base, kOscillator, false));
        nodes.push_back(node(base + 1, kFilter, false));
        nodes.push_back(node(base + 2, R"({"type":"vca"})", false));
        cables.push_back(cable(base, base + 1, 0));
        cables.push_back(cable(base + 1, base + 2, 0));
        cables.push_back(cable(base + 2, line < 4 ? 29 : 30, line % 4));
        cables.push_back(cable(25 + line % 4, base + 2, 1));
    }
    for (int lfo = 25; lfo < 29; ++lfo) nodes.push_back(node(lfo, R"({"type":"lfo","shape":"sine"})", false));
    nodes.push_back(node(29, R"({"type":"mixer"})", false));
    nodes.push_back(node(30, R"({"type":"mixer"})", false));
    nodes.push_back(node(31, R"({"type":"envelope"})", false));
    nodes.push_back(node(32, R"({"type":"output"})", false));
    // The mixers enter the output on different ports, 0 and 1.
    cables.push_back(cable(29, 32, 0));
    cables.push_back(cable(30, 32, 1));
    return document(nodes, cables, 32, quality, false);
}

compile::CompiledPatchHandle compiled(const std::string& text) {
    auto program = compile_patch_json(text);
    if (!program) throw std::runtime_error(program.error().message());
    return *program;
}

// The chain with a source transport: the VCA reads the filter 56 sub-samples late.
compile::CompiledPatchHandle with_transport(const compile::CompiledPatchHandle& plain) {
    const compile::CompiledPatch& from = *plain;
    // Fields are filled by position, so this list must follow the declaration order of
    // CompiledPatch. The copy is needed because the handle gives only const access to the compiled
    // patch here.
    compile::CompiledPatch copy{from.document, from.nodes,      from.execution_order, from.unit_delay_order,
                                from.macros,   from.transport,  from.tuning_table,    from.work,
                                from.output,   from.slot_count, from.max_inputs,      {},
                                std::nullopt};
    compile::SourceTransportPlan t;
    t.nodes.resize(copy.nodes.size());
    // Gives every input of every node an entry with one zero per term, so the plan has the same
    // outline as the patch before the one delay is set.
    for (std::size_t n = 0; n < copy.nodes.size(); ++n) {
        for (const auto& input : copy.nodes[n].planned.inputs) {
            t.nodes[n].inputs.push_back({std::vector<std::uint16_t>(input.terms.size(), 0),
                                         std::vector<std::uint64_t>(input.terms.size(), 0), 0});
        }
    }
    t.nodes[1].lines = {{0, 0}};
    // Holds a single value because the VCA's first input has a single term, the cable from the
    // filter.
    t.nodes[2].inputs[0].delays = {56};
    // The line must be longer than the delay it serves: 64 frames hold the 56 asked for. One line
    // of 64 frames also makes the storage total 64.
    t.line_frames = 64;
    t.line_count = 1;
    t.storage_frames = 64;
    copy.transport = t;
    return compile::CompiledPatchHandle(std::nullopt, std::move(copy));
}

ModularVoice voice_of(const compile::CompiledPatchHandle& program, std::uint64_t index) {
    std::array<PlannedNodeShape, kMaxPlannedNodes> rows{};
    const VoiceProgramShape shape = voice_program_shape(*program, rows);
    // Storage is planned for the rate that belongs to the patch's quality, not for the plain 48
    // kHz passed to the voice below.
    const auto plan = VoiceStoragePlan::plan(shape, float(voice_transport_rate(kRate, program->document.quality)));
    ModularVoice voice = ModularVoice::build(program, index, NodeStateAssets{}, *plan, kRate);
    // Keys cycle through 48 to 71, so voice 24 plays key 48 again. That is harmless, as each voice
    // is a separate object. No note is released, so the voices stay held during timing.
    voice.note_on(static_cast<std::uint8_t>(48 + index % 24), std::nullopt, 0.0f, 0.8f);
    return voice;
}

// The case numbers must keep the order of kShapes, which labels the results by the same index.
compile::CompiledPatchHandle patch_of(int shape, int quality) {
    switch (shape) {
        case 0: return compiled(chain(quality, false));
        case 1: return compiled(mixed(quality));
        case 2: return compiled(chain(quality, true));
        default: return with_transport(compiled(chain(quality, false)));
    }
}

constexpr const char* kShapes[] = {"osc_filter_vca_output", "mixed_32_nodes", "binary64_wide", "source_transport"};

void render_voice_add(benchmark::State& state) {
    const int shape = int(state.range(0));
    const int quality = int(state.range(1));
    const std::size_t voices = std::size_t(state.range(2));
    const auto program = patch_of(shape, quality);
    std::vector<ModularVoice> pool;
    for (std::size_t v = 0; v < voices; ++v) pool.push_back(voice_of(program, v));
    std::vector<float> left(kBlock), right(kBlock);
    double seconds = 0.0;
    for (auto _ : state) {
        // The clock is read around the voice loop only, so the counters leave out the loop's own
        // bookkeeping. These readings feed the two counters and not the time the library reports.
        const auto start = std::chrono::steady_clock::now();
        for (ModularVoice& voice : pool) modular_voice::render_voice_add(voice, left, right);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
    }
    const double frames = double(state.iterations()) * double(voices) * double(kBlock);
    state.SetLabel(fmt::format("{} quality {}", kShapes[shape], quality));
    // Total time over all voice-frames. A pass of 1.333 ms with 64 voices covers 16384
    // voice-frames, about 81 ns each.
    state.counters["ns_per_voice_frame"] = seconds * 1e9 / frames;
    // Time per pass over the 5.33 ms a block lasts: the same 1.333 ms pass gives 0.25, and 1 or
    // more means slower than real time.
    state.counters["block_budget_fraction"] = seconds / double(state.iterations()) / (double(kBlock) / double(kRate));
}

// Registers 24 rows: four shapes, three qualities and two voice counts. The bounds must stay
// within kShapes and kQualities, which are indexed without a check.
void shapes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < 4; ++shape) {
        for (int quality = 0; quality < 3; ++quality) {
            b->Args({shape, quality, 1});
            b->Args({shape, quality, 64});
        }
    }
}

BENCHMARK(render_voice_add)->Apply(shapes)->ArgNames({"shape", "quality", "voices"});

}  // namespace
