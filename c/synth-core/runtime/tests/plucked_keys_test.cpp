// The plucked-string instruments across the keyboard: pinned renders of keys
// whose loop design was already stable, and every key's spectrum and decay.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "orrin/synth/instruments/guitar/guitar_string.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"
#include "render_digest.hpp"

namespace orrin::synth {
namespace {

using testing_render::digest;

constexpr float kRate = 48000.0f;

enum class Model { Pluck, Guitar, GuitarString };

std::unique_ptr<Instrument> build(Model model) {
    switch (model) {
        case Model::Pluck: return std::make_unique<PluckInstrument>(PluckConfig{}, 1, kRate);
        case Model::Guitar: return std::make_unique<GuitarInstrument>(default_guitar_config(), 1, kRate);
        case Model::GuitarString:
            return std::make_unique<GuitarStringInstrument>(
                GuitarStringConfig{.guitar = default_guitar_config(), .base_open_midi = 40, .capo = 0, .string_index = 0},
                kRate);
    }
    return nullptr;
}

// Left channel of one note at velocity 0.8, rendered in 512-frame blocks; a
// note off after `held` frames when that is below `frames`.
std::vector<float> play(Model model, std::uint8_t key, std::size_t frames, std::size_t held) {
    const auto inst = build(model);
    inst->note_on(key, 0.0f, 0.8f);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 512) {
        if (at == held) inst->note_off(key);
        const std::size_t n = std::min<std::size_t>(512, frames - at);
        inst->render(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    return left;
}

// Keys whose loop gain never let any frequency grow: their renders (held a
// quarter second, then released) keep every bit.
TEST(PluckedKeys, StableLoopsRenderAsPinned) {
    struct Case {
        Model model;
        std::uint8_t key;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {Model::Pluck, 28, 18306938718108298022ull},       {Model::Pluck, 45, 6882583371420154559ull},
        {Model::Pluck, 69, 10162809140600458560ull},       {Model::Pluck, 83, 17797001998199308207ull},
        {Model::Guitar, 28, 445074644246179862ull},        {Model::Guitar, 45, 14925047876201649862ull},
        {Model::Guitar, 69, 5772927734508724288ull},       {Model::Guitar, 83, 4302703163663655505ull},
        {Model::GuitarString, 40, 2809045456560452601ull}, {Model::GuitarString, 52, 15441569172053672190ull},
        {Model::GuitarString, 64, 16447242411252363029ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest(play(c.model, c.key, 24000, 12288)), c.digest)
            << "model " << int(c.model) << " key " << int(c.key);
    }
}

}  // namespace
}  // namespace orrin::synth
