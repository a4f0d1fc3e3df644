// Voices of one program render side by side when their graph has a node that
// runs several voices at once: the bank's block must be, bit for bit, the sum
// of each voice's own render added in slot order, whatever the host block,
// as voices start, release, fade, get stolen and differ in their parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// More than one group of side-by-side voices, the second one partial.
constexpr std::size_t kSideVoices = 12;

struct Mix {
    std::vector<float> left;
    std::vector<float> right;
};

using VoicesRender = void (*)(ModularVoices& voices, std::span<float> left, std::span<float> right);

void bank_render(ModularVoices& voices, std::span<float> left, std::span<float> right) { voices.render(left, right); }

// The bank's block as each voice renders alone, in slot order.
void voice_by_voice(ModularVoices& voices, std::span<float> left, std::span<float> right) {
    for (std::size_t v = 0; v < voices.size(); ++v) {
        if (voice_sounds(voices.voice(v))) modular_voice::render_voice_add(voices.voice(v), left, right);
    }
}

// What a case does to some voices after the first notes start.
using Tweak = void (*)(ModularVoices& voices, const compile::CompiledPatch& program);

std::size_t node_index(const compile::CompiledPatch& program, std::uint32_t id) {
    for (std::size_t n = 0; n < program.nodes.size(); ++n) {
        if (program.nodes[n].planned.id.value == id) return n;
    }
    ADD_FAILURE() << "no node " << id;
    return 0;
}

// The ladder of "ladder-bass" (node 4) linear in two voices, driven to its
// limits in a third, its resonance at the top in a fourth: saturating and
// linear solves, guards and slow solves in one group.
void mixed_ladders(ModularVoices& voices, const compile::CompiledPatch& program) {
    const std::size_t ladder = node_index(program, 4);
    constexpr std::size_t kResonance = 1, kDrive = 3, kSaturation = 4;
    (void)voices.voice(1).set_node_parameter(ladder, kSaturation, MappingValue::binary32(0.0f));
    (void)voices.voice(5).set_node_parameter(ladder, kSaturation, MappingValue::binary32(0.0f));
    (void)voices.voice(2).set_node_parameter(ladder, kDrive, MappingValue::binary32(36.0f));
    (void)voices.voice(3).set_node_parameter(ladder, kResonance, MappingValue::binary32(1.25f));
}

// "fm-bell" without operator 5, the unit delay 7 and their cables: two
// operators, whose voices go in pairs.
Patch two_operator_bell() {
    Patch p = presets::phase_bell();
    std::erase_if(p.nodes, [](const NodeSpec& n) { return n.id.value == 5 || n.id.value == 7; });
    std::erase_if(p.cables, [](const Cable& c) {
        return c.from.node.value == 5 || c.to.node.value == 5 || c.from.node.value == 7 || c.to.node.value == 7;
    });
    return p;
}

// The carrier (node 1) moving in two voices (their controls smooth toward a
// new ratio) and detuned in a third: pairs held, mixed and moving in one
// group.
void mixed_operators(ModularVoices& voices, const compile::CompiledPatch& program) {
    const std::size_t carrier = node_index(program, 1);
    constexpr std::size_t kRatio = 0, kFine = 2;
    (void)voices.voice(2).set_node_parameter(carrier, kRatio, MappingValue::binary32(3.0f));
    (void)voices.voice(5).set_node_parameter(carrier, kRatio, MappingValue::binary32(0.5f));
    (void)voices.voice(6).set_node_parameter(carrier, kFine, MappingValue::binary32(100.0f));
}

// Ten notes, releases at different times, a fade, stolen voices, the tails.
Mix play(const compile::CompiledPatchHandle& program, VoicesRender render, std::size_t block, Tweak tweak) {
    auto instrument = ModularInstrument::build(program, kSideVoices, 48000.0f);
    ModularVoices& voices = instrument->voices();
    Mix mix;
    const auto segment = [&](std::size_t frames) {
        for (std::size_t done = 0; done < frames; done += block) {
            const std::size_t n = std::min(block, frames - done);
            const std::size_t from = mix.left.size();
            mix.left.resize(from + n, 0.0f);
            mix.right.resize(from + n, 0.0f);
            render(voices, std::span(mix.left).subspan(from, n), std::span(mix.right).subspan(from, n));
        }
    };
    for (std::uint8_t k = 0; k < 10; ++k) instrument->note_on(36 + 5 * k, 3.0f * k, 0.3f + 0.07f * k);
    if (tweak != nullptr) tweak(voices, *program);
    segment(1501);
    for (std::uint8_t k = 0; k < 10; k += 3) instrument->note_off(36 + 5 * k);
    segment(777);
    voices.voice(std::min<std::size_t>(4, voices.size() - 1)).fade_out();
    for (std::uint8_t k = 0; k < 6; ++k) instrument->note_on(40 + 7 * k, -5.0f, 0.9f);
    segment(2300);
    instrument->all_notes_off();
    segment(6000);
    return mix;
}

bool same_side_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return std::ranges::equal(
        a, b, [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); });
}

void expect_voice_by_voice_bits(const compile::CompiledPatchHandle& program, std::span<const std::size_t> blocks,
                                Tweak tweak = nullptr) {
    const Mix reference = play(program, voice_by_voice, 256, tweak);
    EXPECT_TRUE(std::ranges::any_of(reference.left, [](float x) { return x != 0.0f; }));
    for (const std::size_t block : blocks) {
        SCOPED_TRACE(block);
        const Mix mix = play(program, bank_render, block, tweak);
        EXPECT_TRUE(same_side_bits(mix.left, reference.left));
        EXPECT_TRUE(same_side_bits(mix.right, reference.right));
    }
}

compile::CompiledPatchHandle side_compiled(Patch patch) {
    auto program = compile::compile_patch(std::move(patch), nullptr, nullptr);
    check(program.has_value(), "factory patch compiles");
    return std::move(*program);
}

TEST(SideBySideRender, EveryFactoryPatchSumsItsVoicesOwnRenders) {
    for (const presets::FactoryPatch& factory : presets::factory_patches()) {
        SCOPED_TRACE(std::string(factory.identifier));
        constexpr std::size_t kBlocks[] = {7, 4096};
        expect_voice_by_voice_bits(side_compiled(factory.build()), kBlocks);
    }
}

TEST(SideBySideRender, LaddersOfDifferentSettingsKeepTheirOwnBits) {
    for (const RenderQuality quality : {RenderQuality::X1, RenderQuality::X4}) {
        SCOPED_TRACE(static_cast<int>(quality));
        Patch patch = presets::driven_ladder();
        patch.quality = quality;
        constexpr std::size_t kBlocks[] = {1, 5, 64, 256, 4096};
        expect_voice_by_voice_bits(side_compiled(std::move(patch)), kBlocks, mixed_ladders);
    }
}

TEST(SideBySideRender, FmOperatorPairsKeepTheirOwnBits) {
    for (const RenderQuality quality : {RenderQuality::X1, RenderQuality::X4}) {
        SCOPED_TRACE(static_cast<int>(quality));
        Patch patch = two_operator_bell();
        patch.quality = quality;
        constexpr std::size_t kBlocks[] = {1, 5, 64, 256, 4096};
        expect_voice_by_voice_bits(side_compiled(patch), kBlocks);
        expect_voice_by_voice_bits(side_compiled(std::move(patch)), kBlocks, mixed_operators);
    }
}

TEST(SideBySideRender, RendersWithoutAllocating) {
    auto instrument = ModularInstrument::build(side_compiled(presets::driven_ladder()), kSideVoices, 48000.0f);
    std::vector<float> left(512);
    std::vector<float> right(512);
    for (std::uint8_t k = 0; k < kSideVoices; ++k) instrument->note_on(36 + 3 * k, 0.0f, 1.0f);
    testing::AllocationGuard guard;
    for (int block = 0; block < 8; ++block) {
        if (block == 4) instrument->note_off(48);
        instrument->render(left, right);
    }
}

}  // namespace
}  // namespace orrin::synth
