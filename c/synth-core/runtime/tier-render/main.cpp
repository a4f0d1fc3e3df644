// Renders one reference patch of the csound peer benchmark on a processor
// tier at or below this machine's and prints the render's thread CPU seconds.
// Kernel tables choose their tier once per process, so the benchmark runs
// this program once per tier and measurement: the tier is fixed here before
// anything renders.
//
//   synth-runtime-tier-render PATCH QUALITY TIER BLOCK
//
// PATCH: saw_ladder, fm2op, wavetable_pad or additive32; QUALITY: 0, 1 or 2
// (x1, x2, x4); TIER: sse2, avx, avx2 or avx512f; BLOCK: frames per render
// call. 64 held voices (keys 36..99, full velocity), 48 kHz, exactly 10 s.
// Output: "<cpu seconds> <voices sounding at the end>".
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace {

using namespace orrin;
using namespace orrin::synth;

constexpr float kRate = 48000.0f;
constexpr std::size_t kFrames = 48000 * 10;
constexpr std::size_t kVoices = 64;
constexpr std::uint8_t kLowestKey = 36;

// As a processor of the named tier would probe: every feature of the tiers
// up to it, SSE4.1 only where AVX is (a baseline processor has neither).
bool fix_tier(std::string_view name) {
    const auto machine = static_cast<std::size_t>(cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        if (name != cpu_tier_name(static_cast<CpuTier>(t))) continue;
        using namespace cpu_detail;
        std::uint8_t word = kProbed;
        if (t >= 1) word |= kAvx | kSse41;
        if (t >= 2) word |= kAvx2;
        if (t >= 3) word |= kAvx512f;
        g_features.store(word, std::memory_order_relaxed);
        return cpu_tier() == static_cast<CpuTier>(t);
    }
    return false;
}

void drop_node(Patch& patch, std::uint32_t id) {
    std::erase_if(patch.nodes, [id](const NodeSpec& n) { return n.id.value == id; });
    std::erase_if(patch.cables, [id](const Cable& c) { return c.from.node.value == id || c.to.node.value == id; });
}

// "ladder-bass" with one oscillator straight into the ladder, fine 0.
Patch saw_ladder() {
    Patch p = presets::driven_ladder();
    drop_node(p, 2);
    drop_node(p, 3);
    const auto fine = ParameterId::parse("fine");
    for (NodeSpec& n : p.nodes) {
        if (n.id.value == 1 && fine) n.parameters.set(*fine, MappingValue::binary32(0.0f));
    }
    p.cables.push_back(Cable{Endpoint{NodeId{1}, 0}, Endpoint{NodeId{4}, 0}});
    return p;
}

// "fm-bell" without operator 5, the unit delay 7 and their cables.
Patch fm_two_operator() {
    Patch p = presets::phase_bell();
    drop_node(p, 5);
    drop_node(p, 7);
    return p;
}

struct Reference {
    std::string_view name;
    Patch (*build)();
};

constexpr Reference kReferences[] = {
    {"saw_ladder", saw_ladder},
    {"fm2op", fm_two_operator},
    {"wavetable_pad", presets::spectrum_pad},
    {"additive32", presets::additive_glass},
};

bool parse(std::string_view text, std::size_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t quality = 0, block = 0;
    if (argc != 5 || !parse(argv[2], quality) || quality > 2 || !parse(argv[4], block) || block == 0 ||
        kFrames % block != 0) {
        std::fputs("usage: synth-runtime-tier-render PATCH QUALITY(0-2) TIER BLOCK(a divisor of 480000)\n", stderr);
        return 2;
    }
    const auto reference = std::find_if(std::begin(kReferences), std::end(kReferences),
                                        [&](const Reference& r) { return r.name == argv[1]; });
    if (reference == std::end(kReferences)) {
        std::fprintf(stderr, "no reference patch %s\n", argv[1]);
        return 2;
    }
    if (!fix_tier(argv[3])) {
        std::fprintf(stderr, "tier %s is not available on this machine\n", argv[3]);
        return 3;
    }
    Patch patch = reference->build();
    patch.quality = static_cast<RenderQuality>(quality);
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    if (!program) {
        std::fprintf(stderr, "%s\n", program.error().message().c_str());
        return 1;
    }
    auto instrument = ModularInstrument::build(*program, kVoices, kRate);
    for (std::size_t v = 0; v < kVoices; ++v) instrument->note_on(std::uint8_t(kLowestKey + v), 0.0f, 1.0f);
    std::vector<float> left(block), right(block);
    const double start = thread_cpu_seconds();
    for (std::size_t b = 0; b < kFrames / block; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        instrument->render(left, right);
        // Keeps the render's output observable.
        asm volatile("" : : "r"(left.data()) : "memory");
    }
    const double cpu = thread_cpu_seconds() - start;
    std::printf("%.9f %zu\n", cpu, instrument->active_voice_count());
    return 0;
}
