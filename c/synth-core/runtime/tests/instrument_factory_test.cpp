/*
 * Builds instruments from specs through the factory and checks what comes out: the cleaned sample
 * rate, the voice count, the sustain wrapper and the storage charged to a budget. One list of
 * specs covers the non-modular kinds, and small helpers look through the wrapper so that a test
 * can question the model inside it. The modular tests build against a budget and compare its
 * retained size with the instrument's own figures.
 */
#include "orrin/synth/instrument/contract/factory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/synth/instrument/sustain/sustain_hold.hpp"
#include "orrin/synth/instruments/guitar/guitar_string.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"
#include "orrin/synth/instruments/piano/instrument.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

SampleDataHandle one_frame_sample() {
    auto data = SampleData::from_channels({0.5f}, {0.5f}, 44100);
    EXPECT_TRUE(data.has_value());
    return std::move(*data);
}

InstrumentSpec spec_of(InstrumentKindSpec settings, std::uint64_t voices) { return {std::move(settings), voices}; }

// Every kind but the modular one, with the stored voice count given.
std::vector<InstrumentSpec> non_modular_specs(std::uint64_t voices) {
    return {
        spec_of(SubtractiveConfig{}, voices),
        spec_of(AdditiveConfig{}, voices),
        spec_of(FmConfig{}, voices),
        spec_of(PluckConfig{}, voices),
        spec_of(GuitarConfig{}, voices),
        spec_of(SamplerInstrumentSpec{{}, one_frame_sample()}, voices),
        spec_of(PianoInstrumentSpec{{}, std::nullopt}, voices),
        spec_of(GuitarStringConfig{}, voices),
    };
}

// The model inside the wrapper, when there is one.
const Instrument& model(const Instrument& built) {
    // A null cast means that nothing wraps the model, as with the piano. The const_cast is needed
    // to call inner() from a const reference; the result goes out as const again.
    if (const auto* wrapper = dynamic_cast<const SustainHoldInstrument*>(&built)) {
        return const_cast<SustainHoldInstrument*>(wrapper)->inner();
    }
    return built;
}

float model_rate(const Instrument& built) {
    const Instrument& m = model(built);
    if (const auto* pooled = dynamic_cast<const PooledModelInstrument*>(&m)) return pooled->sample_rate();
    // The reference form of dynamic_cast throws std::bad_cast on a mismatch, so a model that is
    // neither pooled nor a guitar string fails the test instead of yielding a rate.
    return dynamic_cast<const GuitarStringInstrument&>(m).sample_rate();
}

std::size_t model_voices(const Instrument& built) {
    const auto* pooled = dynamic_cast<const PooledModelInstrument*>(&model(built));
    // A model that is not pooled counts as one voice, which is how the guitar string meets its
    // expected 1 although its spec stores 5.
    return pooled != nullptr ? pooled->voice_count() : 1;
}

TEST(InstrumentFactory, CleansTheRate) {
    const float inf = std::numeric_limits<float>::infinity();
    // Non-finite rates fall back to 48000; finite ones are rounded to a whole number and held
    // within limits, so 1e9 ends at 384000. 44100.5 is exact in binary32 and must give 44101,
    // where rounding halves to even would give 44100.
    const struct {
        float rate;
        float expected;
    } cases[] = {{std::nanf(""), 48000.0f}, {inf, 48000.0f},   {-inf, 48000.0f},    {7999.6f, 8000.0f},
                 {44100.5f, 44101.0f},      {1e9f, 384000.0f}, {96000.0f, 96000.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(instrument_factory::clean_rate(c.rate), c.expected) << c.rate;
        for (const InstrumentSpec& spec : non_modular_specs(0)) {
            // The raw rate goes in here, so build has to do the cleaning itself and cannot leave
            // it to its callers.
            EXPECT_EQ(model_rate(*instrument_factory::build(spec, c.rate)), c.expected)
                << c.rate << " kind " << spec.settings.index();
        }
    }
}

TEST(InstrumentFactory, GivesEachKindItsVoiceCount) {
    // A stored count of 0 selects the kind's default, such as 16 for FM and 8 for additive, while
    // FM's 200 is cut to 64.
    const struct {
        InstrumentSpec spec;
        std::size_t voices;
    } cases[] = {
        {spec_of(FmConfig{}, 0), 16},
        {spec_of(FmConfig{}, 200), 64},
        {spec_of(AdditiveConfig{}, 0), 8},
        {spec_of(PianoInstrumentSpec{{}, std::nullopt}, 0), 32},
        {spec_of(GuitarStringConfig{}, 5), 1},
        {spec_of(SubtractiveConfig{}, 5), 5},
        {spec_of(SamplerInstrumentSpec{{}, one_frame_sample()}, 0), 16},
    };
    for (const auto& c : cases) {
        const auto kind = c.spec.settings.index();
        EXPECT_EQ(instrument_factory::voice_count(c.spec), c.voices) << kind;
        EXPECT_EQ(model_voices(*instrument_factory::build(c.spec, 48000.0f)), c.voices) << kind;
    }
}

TEST(InstrumentFactory, WrapsEveryKindButThePiano) {
    for (const InstrumentSpec& spec : non_modular_specs(4)) {
        const auto built = instrument_factory::build(spec, 48000.0f);
        const bool wrapped = dynamic_cast<const SustainHoldInstrument*>(built.get()) != nullptr;
        EXPECT_EQ(wrapped, spec.kind() != InstrumentKind::Piano) << spec.settings.index();
        if (spec.kind() == InstrumentKind::Piano) {
            EXPECT_NE(dynamic_cast<const PianoInstrument*>(built.get()), nullptr);
        }
    }
}

TEST(InstrumentFactory, ABudgetAdmitsNoModelAndSharesNothing) {
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    const SampleDataHandle sample = one_frame_sample();
    const InstrumentSpec sampler = spec_of(SamplerInstrumentSpec{{}, sample}, 16);
    EXPECT_EQ(sample.use_count(), 2);
    // The braced list holds copies of the specs, so the sample has an extra owner while the loop
    // runs. The list is gone afterwards, and the count read there shows whether a refused build
    // kept a share.
    for (const InstrumentSpec& spec : {non_modular_specs(0)[0], sampler}) {
        const auto refused = instrument_factory::build_with_limits(spec, &budget, false, 48000.0f);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "this instrument has no admitted synthesis storage layout");
    }
    EXPECT_EQ(sample.use_count(), 2);
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
    // The description stays usable; the built sampler holds shares of its own.
    auto built = instrument_factory::build(sampler, 48000.0f);
    EXPECT_GT(sample.use_count(), 2);
    built.reset();
    EXPECT_EQ(sample.use_count(), 2);
}

TEST(InstrumentFactory, BuildsModularPatchesInsideTheWrapper) {
    const InstrumentSpec spec{ModularInstrumentSpec{testing_patch::compiled(testing_patch::small_patch())}, 0};
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    auto built = instrument_factory::build_with_limits(spec, &budget, false, 44100.4f);
    ASSERT_TRUE(built) << built.error().message();
    const auto& modular = dynamic_cast<const ModularInstrument&>(model(**built));
    EXPECT_EQ(modular.voices().size(), instrument_factory::voice_count(spec));
    EXPECT_EQ(modular.transport().frame_rate, 44100.0);
    EXPECT_NE(budget.retained(), dsp::StorageSize{});
    // The arrow reaches the owning pointer inside the result, so reset destroys the instrument,
    // and its reservation must leave the budget with it.
    built->reset();
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
    const auto plain = instrument_factory::build(spec, 48000.0f);
    EXPECT_NE(dynamic_cast<const ModularInstrument*>(&model(*plain)), nullptr);
    EXPECT_EQ(plain->staged_render(), nullptr);
}

TEST(InstrumentFactory, PreparesStagedStorageWhenAsked) {
    const InstrumentSpec spec{ModularInstrumentSpec{testing_patch::compiled(testing_patch::small_patch())}, 4};
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    auto staged = instrument_factory::build_with_limits(spec, &budget, true, 48000.0f);
    ASSERT_TRUE(staged) << staged.error().message();
    // The wrapper hands the staged storage and both twin slots through.
    ASSERT_NE((*staged)->staged_render(), nullptr);
    const auto& modular = dynamic_cast<const ModularInstrument&>(model(**staged));
    // Asking for staged storage charges its share at build time, on top of the recipe's total.
    EXPECT_EQ(budget.retained().bytes, modular.recipe().total.bytes + modular.recipe().staged_share.bytes);
    EXPECT_TRUE((*staged)->cold_twin_ready());
    EXPECT_EQ(budget.retained().bytes, modular.reserved().bytes) << "the prepared share is not reserved twice";
    // Without the flag the storage is absent until preflight_cold_twin makes it. The first
    // instrument is still alive, so the budget has to carry both.
    auto plain = instrument_factory::build_with_limits(spec, &budget, false, 48000.0f);
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)->staged_render(), nullptr);
    ASSERT_TRUE((*plain)->preflight_cold_twin());
    EXPECT_NE((*plain)->staged_render(), nullptr);
}

}  // namespace
}  // namespace orrin::synth
