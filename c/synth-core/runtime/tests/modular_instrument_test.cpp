/*
 * Drives the modular instrument as a host would: build it from a compiled patch, send notes,
 * updates, transport and pedal, render blocks, and read the state back. The tests of prepared
 * sources build their cases with and without a storage budget, and a budget must hold what the
 * recipe states until the instrument is destroyed. Others pin down what is clamped, what is
 * refused and left unchanged, and which queries need a rendered block first. Parameter values are
 * read back by node row and catalogue slot, which are positions and not ids.
 */
#include "orrin/synth/modular/host/instrument/instrument.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/instrument/sustain/sustain_hold.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The key names the filter by its node id, 2, while the voices and the value getters below take
// its row, 1.
const NodeParameterKey kInstrumentCutoff{2, ParameterId(ParameterCode::Cutoff)};
constexpr std::size_t kInstrumentFilterRow = 1;  // the filter's position among the nodes

// Builds without a budget. That overload returns the pointer itself, whereas the one taking a
// budget returns a result that can hold an error and must be unwrapped.
std::unique_ptr<ModularInstrument> instrument(const Patch& patch, std::uint64_t voices = 4, float rate = 48000.0f) {
    return ModularInstrument::build(compiled(patch), voices, rate);
}

// Gives the second index for base_value and effective_value: the place of the cutoff among the
// parameters of the filter's planned kind. The position is dereferenced unchecked, so row 1 must
// be a node kind that has a cutoff.
std::size_t cutoff_slot(const ModularInstrument& in) {
    return *parameter_catalog::position(
        parameter_catalog::key_of(in.program().nodes[kInstrumentFilterRow].planned.kind), kInstrumentCutoff.parameter);
}

void render(ModularInstrument& in, std::size_t left, std::size_t right) {
    std::vector<float> l(left), r(right);
    in.render(l, r);
}

// The four rates cover the rules: NaN falls back to 48000, 7000 rises to the lower limit 8000,
// 400000 drops to the upper limit 384000, and 44100.4 is rounded to 44100.
TEST(ModularInstrument, CleansTheConstructionRate) {
    for (const auto& [rate, expected] : {std::pair{kNaN, 48000.0}, std::pair{7000.0f, 8000.0},
                                         std::pair{400000.0f, 384000.0}, std::pair{44100.4f, 44100.0}}) {
        const auto in = instrument(small_patch(), 2, rate);
        EXPECT_EQ(in->transport().frame_rate, expected) << rate;
        EXPECT_EQ(in->transport().tempo, 120.0);
        EXPECT_EQ(in->transport().state, 1);
    }
}

TEST(ModularInstrument, AdvancesTheTransportByTheShorterChannel) {
    const auto in = instrument(small_patch());
    render(*in, 300, 300);
    EXPECT_EQ(in->transport().frame_counter, 300u);
    render(*in, 300, 200);
    // The second block counts as min(300, 200) = 200 frames, which makes 300 + 200 = 500.
    EXPECT_EQ(in->transport().frame_counter, 500u);
    // A transport at another rate is folded into its position first.
    TransportState t;
    // 96000 frames at 96000 per second are one second, or one beat at tempo 60: the position
    // becomes 1.0, the counter restarts at 0 and the rate is again the instrument's own 48000.
    t.frame_counter = 96000;
    t.frame_rate = 96000.0;
    t.tempo = 60.0;
    in->set_transport(t);
    EXPECT_EQ(in->transport().frame_counter, 0u);
    EXPECT_EQ(in->transport().position, 1.0);
    EXPECT_EQ(in->transport().frame_rate, 48000.0);
    in->reset();
    EXPECT_EQ(in->transport().position, 0.0);
    // The 128-bit counter folds before it overflows.
    TransportState full;
    // Ten below the largest value, so adding 20 would wrap. The old count goes into the position
    // first, and the counter then holds the 20 new frames alone.
    full.frame_counter = ~static_cast<unsigned __int128>(0) - 10;
    full.frame_rate = 1e30;
    advance_transport(full, 20);
    EXPECT_EQ(full.frame_counter, 20u);
    EXPECT_GT(full.position, 0.0);
}

TEST(ModularInstrument, OnlyPooledInstrumentsOfSeveralVoicesTakeOfflineWorkers) {
    const auto pooled = instrument(small_patch(), 8);
    EXPECT_FALSE(pooled->offline_work_buffer().present);
    ASSERT_TRUE(pooled->wants_offline_workers());
    // With a null executor the call still returns the size for eight voices, but attaches no
    // buffer.
    EXPECT_EQ(pooled->attach_offline_workers(nullptr), 8 * kOfflineVoiceBufferBytes);
    EXPECT_FALSE(pooled->offline_work_buffer().present);  // nothing attached without an executor
    Patch mono_patch = small_patch();
    mono_patch.play_mode.mono = default_mono_config();
    // The first has one voice; the second asks for the default four but plays mono, so the voice
    // count alone does not decide.
    for (const auto& refusing : {instrument(small_patch(), 1), instrument(mono_patch)}) {
        EXPECT_FALSE(refusing->wants_offline_workers());
        EXPECT_EQ(refusing->attach_offline_workers(nullptr), 0u);
    }
}

TEST(ModularInstrument, LatencyFollowsQualityAndSourceDelay) {
    EXPECT_EQ(modular_latency(RenderQuality::X1, std::nullopt), 0.0f);
    EXPECT_EQ(modular_latency(RenderQuality::X4, std::nullopt), 24.5f);
    EXPECT_EQ(modular_latency(RenderQuality::X2, 64), 20.0f);
    EXPECT_EQ(modular_latency(RenderQuality::X4, 64), 25.0f);
}

TEST(ModularInstrument, PlaysNotesAndReleasesOnAZeroVelocityByte) {
    const auto in = instrument(small_patch());
    in->note_on(60, 0.0f, 1.0f);
    EXPECT_TRUE(in->is_key_sounding(60));
    EXPECT_EQ(in->active_voice_count(), 1u);
    render(*in, 512, 512);
    in->note_on(60, 0.0f, 0.001f);  // rounds to byte 0: a release
    // The gate is read without rendering a block, so the release must take effect within note_on
    // itself.
    EXPECT_FALSE(in->voices().voice(in->voices().pool()->select_voice(NewestVoice{})->index).gate);
    EXPECT_TRUE(in->handle_note_event(identified::On{NoteStart{7, 64, 0.0f, 1.0f, {}}}));
    EXPECT_TRUE(in->is_note_sounding(7));
    EXPECT_TRUE(in->handle_note_event(identified::LiftHold{1}));
    EXPECT_FALSE(in->mono_sounding());
    in->all_sound_off();
    render(*in, 512, 512);  // the fast fade-out
    EXPECT_TRUE(in->is_idle());

    // A key without a frequency in the program's tuning is ignored.
    Patch gapped = small_patch();
    // Equal temperament around key 69 at 440 Hz, with the entry of key 61 emptied. Both ways of
    // starting a note must ignore that key, and key 62 shows that its neighbour in the table still
    // plays.
    tuning::KeyFrequencies table{"gap", 69, {}};
    for (int key = 0; key < 128; ++key) table.frequencies_hz.push_back(440.0 * std::exp2((key - 69) / 12.0));
    table.frequencies_hz[61].reset();
    gapped.tuning = table;
    const auto holes = instrument(gapped);
    holes->note_on(61, 0.0f, 1.0f);
    EXPECT_FALSE(holes->is_key_sounding(61));
    EXPECT_FALSE(holes->handle_note_event(identified::On{NoteStart{1, 61, 0.0f, 1.0f, {}}}));
    EXPECT_TRUE(holes->is_idle());
    holes->note_on(62, 0.0f, 1.0f);
    EXPECT_TRUE(holes->is_key_sounding(62));
}

// The small patch with its oscillator (node 1) or its filter (node 2) given
// another kind.
Patch with_kind(std::uint32_t node, NodeKind kind, Patch patch = small_patch()) {
    // The patch comes in by value and is returned, so calls can be chained to change two nodes. An
    // id that no node has leaves the patch as it was.
    for (NodeSpec& n : patch.nodes) {
        if (n.id == NodeId{node}) n.kind = kind;
    }
    return patch;
}

// period is the length of one cycle in frames: (256, 256) gives exactly one cycle for a wavetable
// frame, while (9600, 109) gives about 88 and does not end on a whole one.
std::vector<float> sine_cycles(std::size_t frames, std::size_t period) {
    std::vector<float> values(frames);
    for (std::size_t i = 0; i < frames; ++i)
        values[i] = float(std::sin(6.283185307179586 * double(i) / double(period)));
    return values;
}

TEST(ModularInstrument, NodesReadTheProgramsPreparedSources) {
    Patch wavetable = with_kind(1, NodeKind::wavetable(1));
    wavetable.wavetables.push_back(WavetableSpec{1, {sine_cycles(256, 256)}});
    Patch sample = with_kind(1, NodeKind::sample_player(1));
    SampleSpec pcm;
    pcm.id = 1;
    pcm.pcm = sine_cycles(9600, 109);
    sample.samples.push_back(pcm);
    Patch granular = with_kind(1, NodeKind::granular(1, 8));
    granular.samples = sample.samples;
    Patch spectral = with_kind(1, NodeKind::spectral_morph(2, 1, MorphInterpolation::Polar));
    spectral.spectra.push_back(
        SpectrumSpec{1, {{SpectralPartial{1.0f, 1.0f, 0.0f}, SpectralPartial{2.0f, 0.5f, 0.0f}}}});
    Patch comb = with_kind(2, NodeKind::comb_resonator(50, CombMode::Feedback));
    // Two combs with different lowest frequencies need two layouts.
    Patch combs = with_kind(3, NodeKind::comb_resonator(80, CombMode::Feedback));
    combs = with_kind(2, NodeKind::comb_resonator(50, CombMode::Feedback), std::move(combs));
    const std::pair<const char*, Patch> cases[] = {{"wavetable", wavetable}, {"sample", sample}, {"granular", granular},
                                                   {"spectral", spectral},   {"comb", comb},     {"two combs", combs}};
    for (const auto& [name, patch] : cases) {
        // Unbudgeted sources are built at once; budgeted ones inside the
        // program's reservation.
        for (const auto& [voices, budgeted] : {std::pair{1u, false}, std::pair{4u, true}}) {
            SCOPED_TRACE(name);
            dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
            auto program = compile::compile_patch(patch, nullptr, budgeted ? &budget : nullptr);
            ASSERT_TRUE(program) << program.error().message();
            // The two overloads return different types; the conditional converts the plain pointer
            // to the result type, so the one check below covers both.
            auto built = budgeted ? ModularInstrument::build(*program, voices, budget, false, 48000.0f)
                                  : ModularInstrument::build(*program, voices, 48000.0f);
            ASSERT_TRUE(built) << built.error().message();
            const auto& in = *built;
            in->note_on(60, 0.0f, 1.0f);
            std::vector<float> l(2048), r(2048);
            in->render(l, r);
            float peak = 0.0f;
            for (const float v : l) {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::abs(v));
            }
            // Finite output alone would also pass for silence; the peak shows that the source was
            // really heard.
            EXPECT_GT(peak, 1e-3f);
        }
    }
}

TEST(ModularInstrument, NodeResourcesAreChargedAndSharedWithTheVoices) {
    // Two granular nodes (rows 0 and 2) asking for the same window.
    Patch patch = with_kind(3, NodeKind::granular(1, 8), with_kind(1, NodeKind::granular(1, 8)));
    SampleSpec pcm;
    pcm.id = 1;
    pcm.pcm = sine_cycles(9600, 109);
    patch.samples.push_back(pcm);
    patch.quality = RenderQuality::X2;
    // The budget is created later and not passed here, so the differences measured below come from
    // the instrument alone.
    const compile::CompiledPatchHandle program = compiled(patch);
    const auto plan = plan_program_resources(*program, 48000.0f);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->grain_window(0).prepared, 9600u);  // 100 ms at the node rate 96000
    EXPECT_EQ(plan->grain_window(1).state, GrainWindowEntry::None);
    // Row 2 asks for the window that row 0 already has, so it is entered as shared and not
    // prepared again; row 1 is the filter and has none.
    EXPECT_EQ(plan->grain_window(2).state, GrainWindowEntry::Shared);

    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    const dsp::StorageSize start = budget.retained();
    constexpr std::uint64_t kVoices = 4;
    for (const bool budgeted : {true, false}) {
        SCOPED_TRACE(budgeted);
        auto in = budgeted ? *ModularInstrument::build(program, kVoices, budget, false, 48000.0f)
                           : ModularInstrument::build(program, kVoices, 48000.0f);
        const RuntimeStorageRecipe& recipe = in->recipe();
        EXPECT_EQ(recipe.node_resources, plan->total());
        EXPECT_EQ(recipe.total, *dsp::StorageSize::sum({recipe.mutable_share, plan->total()}));
        const dsp::StorageSize held{budget.retained().bytes - start.bytes,
                                    budget.retained().allocations - start.allocations};
        // Without a budget nothing is charged, so both the budget's growth and the instrument's
        // own reservation are zero, although the recipe states the same sizes.
        EXPECT_EQ(held, budgeted ? recipe.total : dsp::StorageSize{});
        EXPECT_EQ(in->reserved(), budgeted ? recipe.total : dsp::StorageSize{});

        // window is a reference, so this test adds no owner to the count below, which is 2 + 2 + 8
        // = 12 with four voices. A copied handle would make it 13.
        const auto& window = in->node_resources().grain_window(0);
        ASSERT_TRUE(window && in->node_resources().grain_window(2));
        EXPECT_TRUE(window->same_block(*in->node_resources().grain_window(2)));
        EXPECT_EQ((*window)->values.size(), 9600u);
        EXPECT_EQ((*window)->values_share.has_value(), budgeted);
        // Two resource slots, the two rows of the voices' shared assets, and
        // both clouds of every voice.
        EXPECT_EQ(window->use_count(), 2 + 2 + 2 * kVoices);

        in->note_on(60, 0.0f, 1.0f);
        std::vector<float> l(2048), r(2048);
        in->render(l, r);
        EXPECT_TRUE(std::ranges::all_of(l, [](float v) { return std::isfinite(v); }));
        EXPECT_GT(*std::ranges::max_element(l), 1e-3f);
        // Destroys the instrument, since in is a unique_ptr; the instrument's own reset would be
        // in->reset(). window refers into the instrument and must not be used from here on.
        in.reset();
        EXPECT_EQ(budget.retained(), start);
    }
}

TEST(ModularInstrument, MomentWavetablesReadTheNodeResourceBlocks) {
    Patch patch = with_kind(1, NodeKind::wavetable(1));
    patch.schema_version = kNewestPatchSchema;
    patch.wavetables.push_back(WavetableSpec{1, {sine_cycles(256, 256)}});
    for (NodeSpec& node : patch.nodes) {
        // Only the wavetable node gets the moment law, which is why one moment source is expected
        // in the assets below.
        if (node.id == NodeId{1}) node.phase_source_law = PhaseSourceLaw::Moment20;
    }
    const compile::CompiledPatchHandle program = compiled(patch);
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    const dsp::StorageSize start = budget.retained();
    constexpr std::uint64_t kVoices = 3;
    for (const bool budgeted : {true, false}) {
        SCOPED_TRACE(budgeted);
        auto in = budgeted ? *ModularInstrument::build(program, kVoices, budget, false, 48000.0f)
                           : ModularInstrument::build(program, kVoices, 48000.0f);
        const NodeResources& resources = in->node_resources();
        ASSERT_TRUE(resources.phase_source_plan() && resources.moment_prefilter());
        const MomentPrefilterHandle& prefilter = *resources.moment_prefilter();
        // Whether the wide kernel is there depends on the machine, so the test compares it with
        // the level that dsp::packed_level reports instead of expecting a fixed value.
        EXPECT_EQ(prefilter->wide_kernel != 0, dsp::packed_level() != 0);
        EXPECT_EQ(std::memcmp(&prefilter->slots[0], &prefilter->slots[1], sizeof(PrefilterLaw)), 0);
        const dsp::StorageSize held{budget.retained().bytes - start.bytes,
                                    budget.retained().allocations - start.allocations};
        EXPECT_EQ(held, budgeted ? in->recipe().total : dsp::StorageSize{});

        // One preparation: the cold twin's resources, the shared assets and
        // every voice's source (the twin's too) hold the resources' own blocks.
        const ProgramNodeAssets& assets = *in->voices().voice(0).resources;
        ASSERT_EQ(assets.moment_sources.size(), 1u);
        const MomentWavetableResources& moment = *assets.moment_sources[0];
        EXPECT_TRUE(moment.prefilter.same_block(prefilter));
        EXPECT_TRUE(moment.source_plan.same_block(*resources.phase_source_plan()));
        // With three voices this is 3 + 6 = 9: the resources, their twin's and the assets, then
        // two sources per voice. The plan below has one owner more, 10.
        EXPECT_EQ(prefilter.use_count(), 3 + 2 * kVoices);
        // The assets also keep the plan for reconstructed FM operators.
        EXPECT_EQ(resources.phase_source_plan()->use_count(), 4 + 2 * kVoices);

        in->note_on(69, 0.0f, 1.0f);
        std::vector<float> l(2048), r(2048);
        in->render(l, r);
        EXPECT_TRUE(std::ranges::all_of(l, [](float v) { return std::isfinite(v); }));
        EXPECT_GT(*std::ranges::max_element(l), 1e-3f);
        in.reset();
        EXPECT_EQ(budget.retained(), start);
    }
}

TEST(ModularInstrument, ParameterUpdatesClampAndRefuseTheWrongPrecision) {
    const auto in = instrument(small_patch());
    const std::size_t slot = cutoff_slot(*in);
    const MappingValue before = in->base_value(kInstrumentFilterRow, slot);
    // A wrong precision or an unknown node is refused and leaves the value as it was, whereas a
    // number out of range is accepted and clamped, so true does not mean that the value was stored
    // as sent.
    EXPECT_FALSE(in->set_parameter(kInstrumentCutoff, MappingValue::binary64(500.0)));
    EXPECT_EQ(in->base_value(kInstrumentFilterRow, slot), before);
    EXPECT_FALSE(in->set_parameter({99, kInstrumentCutoff.parameter}, MappingValue::binary32(500.0f)));
    EXPECT_TRUE(in->set_parameter(kInstrumentCutoff, MappingValue::binary32(1e9f)));
    EXPECT_EQ(in->base_value(kInstrumentFilterRow, slot), MappingValue::binary32(20000.0f));
    EXPECT_EQ(in->effective_value(kInstrumentFilterRow, slot), MappingValue::binary32(20000.0f));
    // The change reaches the voice's control target in the call itself, without a block being
    // rendered.
    EXPECT_EQ(in->voices().voice(0).nodes[kInstrumentFilterRow].controls.target_number(slot), 20000.0);

    const auto wide = instrument(testing_patch::with_binary64_targets(small_patch()));
    // A binary64 value was refused above: what counts is the precision of the patch's mapping.
    // slot comes from the other instrument, so both patches must keep the same filter kind.
    EXPECT_TRUE(wide->set_parameter(kInstrumentCutoff, MappingValue::binary64(500.25)));
    EXPECT_EQ(wide->base_value(kInstrumentFilterRow, slot), MappingValue::binary64(500.25));
}

TEST(ModularInstrument, MacroValuesClampAndNaNTakesTheDefault) {
    const auto in = instrument(testing_patch::with_macro(small_patch()));
    const std::size_t slot = cutoff_slot(*in);
    const MappingValue authored = in->effective_value(kInstrumentFilterRow, slot);
    // 3 is the macro's id, while read(0) below takes its position. 1.5 is clamped to 1.0; NaN
    // gives the default 0.25, at which the cutoff is again exactly the authored one.
    ModularUpdate update = modular_update::Macro{3, 1.5f};
    EXPECT_TRUE(in->apply_modular_update(update));
    EXPECT_EQ(in->macro_values().read(0), MappingValue::binary32(1.0f));
    EXPECT_NE(in->effective_value(kInstrumentFilterRow, slot), authored);
    EXPECT_TRUE(in->apply_modular_update(modular_update::Macro{3, kNaN}));
    EXPECT_EQ(in->macro_values().read(0), MappingValue::binary32(0.25f));
    EXPECT_EQ(in->effective_value(kInstrumentFilterRow, slot), authored);
    // Binary64 into a binary32 mapping and an unknown id change nothing.
    EXPECT_FALSE(in->apply_modular_update(modular_update::Macro64{3, 0.5}));
    EXPECT_FALSE(in->apply_modular_update(modular_update::Macro{4, 0.5f}));
    EXPECT_EQ(in->macro_values().read(0), MappingValue::binary32(0.25f));
}

TEST(ModularInstrument, GlobalControlUpdatesRefuseWhatTheirStateDoesNotAdmit) {
    const auto pooled = instrument(small_patch());
    // Starting from the live state and changing the play mode alone makes the mode the only
    // possible reason for the refusal.
    GlobalControlState mono_state = pooled->project_state();
    mono_state.play_mode.mono = default_mono_config();
    EXPECT_FALSE(pooled->install_state(mono_state));
    EXPECT_TRUE(pooled->project_state().play_mode.is_polyphonic());
    EXPECT_FALSE(pooled->apply_modular_update(modular_update::GlobalControl{6, 1.0}));  // play mode
    EXPECT_FALSE(pooled->apply_modular_update(default_mono_config()));
    // Kind 7 is the performance controls, sanitised.
    EXPECT_TRUE(pooled->apply_modular_update(Expression{500.0f, 2.0f, kNaN, 0.5f}));
    // 500 is cut to 120 and 2 to 1, NaN becomes 0, and 0.5 passes unchanged.
    EXPECT_EQ(pooled->performance(), (Expression{120.0f, 1.0f, 0.0f, 0.5f}));
    // A voice configuration is resolved before it is stored.
    EXPECT_TRUE(pooled->apply_modular_update(VoiceConfig{{5.0f, 150.0f, 0.7f, 250.0f}, kNaN, 9.0f}));
    // The NaN amount is replaced by 1.0 and the gain of 9 is cut to 4, so neither reaches the
    // stored state as sent.
    EXPECT_EQ(pooled->project_state().voice.velocity_amount, 1.0f);
    EXPECT_EQ(pooled->project_state().voice.gain, 4.0f);
    EXPECT_TRUE(pooled->apply_modular_update(modular_update::GlobalControl{16, 3.0}));  // transpose
    EXPECT_EQ(pooled->project_state().tuning.transpose_semitones, 3.0f);

    Patch mono_patch = small_patch();
    mono_patch.play_mode.mono = default_mono_config();
    const auto mono = instrument(mono_patch);
    // A mono instrument takes new mono settings but refuses a state without them, just as the
    // pooled one refused a mono state: the play mode is fixed once the instrument is built.
    MonoConfig highest = default_mono_config();
    highest.priority = NotePriority::HighestKey;
    EXPECT_TRUE(mono->apply_modular_update(highest));
    EXPECT_EQ(mono->voices().mono()->config().priority, NotePriority::HighestKey);
    GlobalControlState poly_state = mono->project_state();
    poly_state.play_mode.mono.reset();
    EXPECT_FALSE(mono->install_state(poly_state));
}

TEST(ModularInstrument, PlaysUpdatesAndTransportWithoutAllocating) {
    const auto in = instrument(testing_patch::with_macro(small_patch()), 8);
    std::vector<float> l(256), r(256);
    const GlobalControlState state = in->project_state();
    // Declared last, so it ends before the instrument, the buffers and the saved state are
    // destroyed; otherwise their release would fall under it.
    testing::AllocationGuard guard;
    for (int block = 0; block < 4; ++block) {
        in->note_on(static_cast<std::uint8_t>(60 + block), 0.0f, 0.8f);
        (void)in->handle_note_event(identified::OnChannel{NoteStart{9, 72, 0.0f, 1.0f, {}}, Expression{}});
        in->apply_update(ModularUpdate{modular_update::Parameter{kInstrumentCutoff, 800.0f + block}});
        in->apply_update(ModularUpdate{modular_update::Macro{3, 0.1f * block}});
        in->apply_update(ModularUpdate{modular_update::GlobalControl{0, 10.0 + block}});
        (void)in->install_state(state);
        // The pedal is down in blocks 0 and 2 and up in 1 and 3, so the note_off at the end of a
        // block meets both cases.
        in->sustain_pedal(block % 2 == 0);
        in->render(l, r);
        in->set_transport(TransportState{});
        in->note_off(static_cast<std::uint8_t>(60 + block));
    }
    in->all_notes_off();
    in->reset();
}

TEST(ModularInstrument, BudgetHoldsExactlyTheLiveReservations) {
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    const dsp::StorageSize start = budget.retained();
    // Zero voices is a valid request and its storage still has to match the recipe.
    for (const std::uint64_t voices : {0u, 1u, 7u, 64u, 200u}) {
        for (const RenderQuality quality : {RenderQuality::X1, RenderQuality::X4}) {
            for (const bool staged : {false, true}) {
                Patch patch = small_patch();
                patch.quality = quality;
                auto in = ModularInstrument::build(compiled(patch), voices, budget, staged, 44100.0f);
                ASSERT_TRUE(in) << in.error().message();
                const RuntimeStorageRecipe& recipe = (*in)->recipe();
                const dsp::StorageSize expected =
                    staged ? *dsp::StorageSize::sum({recipe.total, recipe.staged_share}) : recipe.total;
                EXPECT_EQ((*in)->reserved(), expected);
                EXPECT_EQ(budget.retained().bytes - start.bytes, expected.bytes);
                EXPECT_EQ(budget.retained().allocations - start.allocations, expected.allocations);
                // in is a result holding a unique_ptr, so (*in)-> reaches the instrument while
                // in-> reaches the pointer: this call destroys the instrument and gives back its
                // reservation.
                in->reset();
                EXPECT_EQ(budget.retained(), start);
            }
        }
    }
    dsp::SynthesisBudget tiny(dsp::ResourceLimits{64, 4});
    const auto refused = ModularInstrument::build(compiled(small_patch()), 4, tiny, false, 48000.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), SynthesisStorageError::Kind::Resource);
    // A refused build must leave no partial reservation behind.
    EXPECT_EQ(tiny.retained(), dsp::StorageSize{});
}

// row is the position in the request, and errors name it: the bad parameter in row 7 is reported
// with index 7.
ProbeRequest parameter_request(std::size_t row, ParameterKey key) {
    ProbeRequest request;
    request.rows[row].kind = ProbeRow::Kind::Parameter;
    request.rows[row].parameter = key;
    return request;
}

TEST(ModularInstrumentProbe, ReadsOneVoiceOrRefuses) {
    const auto in = instrument(small_patch());
    ProbeObservation out;
    EXPECT_EQ(in->probe_observation(ProbeRequest{}, out).error().kind(), ProbeError::Kind::EmptySelection);
    const auto missing =
        in->probe_observation(parameter_request(7, {NodeId{2}, ParameterId(ParameterCode::Ratio)}), out);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ProbeError::Kind::UnknownTap);
    EXPECT_EQ(missing.error().index(), 7);

    // The same request is sent at each stage of note 11's life: unavailable before it starts,
    // awaiting a render once it has started, and readable after a block.
    ProbeRequest request = parameter_request(0, {NodeId{2}, kInstrumentCutoff.parameter});
    request.rows[1].kind = ProbeRow::Kind::NodeOutput;
    request.rows[1].node = NodeId{1};
    request.voice = ProbeRequest::Voice::Note;
    request.note = 11;
    EXPECT_EQ(in->probe_observation(request, out).error().kind(), ProbeError::Kind::VoiceUnavailable);
    ASSERT_TRUE(in->handle_note_event(identified::On{NoteStart{11, 60, 0.0f, 1.0f, {}}}));
    EXPECT_EQ(in->probe_observation(request, out).error().kind(), ProbeError::Kind::AwaitingRender);
    render(*in, 2048, 2048);
    // Ended before the probe, to show that a releasing voice can still be read.
    ASSERT_TRUE(in->handle_note_event(identified::Off{11}));
    ASSERT_TRUE(in->probe_observation(request, out));
    EXPECT_TRUE(out.identified);
    EXPECT_EQ(out.note, 11u);
    EXPECT_TRUE(out.releasing);
    EXPECT_EQ(out.rows[0].base, 1200.0);
    EXPECT_EQ(out.rows[0].maximum, 20000.0);
    EXPECT_EQ(out.rows[1].kind, ProbeRow::Kind::NodeOutput);
    ProbeObservation32 narrow;
    ASSERT_TRUE(in->probe_observation_boxed(request, narrow));
    EXPECT_EQ(narrow.rows[0].base, 1200.0f);

    Patch mono_patch = small_patch();
    mono_patch.play_mode.mono = default_mono_config();
    const auto mono = instrument(mono_patch);
    mono->note_on(60, 0.0f, 1.0f);
    render(*mono, 64, 64);
    // Slots count from 0, and the mono instrument's sounding voice is in slot 0. It was started by
    // a plain key and has no note id, hence identified is false.
    request.voice = ProbeRequest::Voice::Slot;
    request.slot = 1;
    const auto absent = mono->probe_observation(request, out);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(), "selected voice is not audible");
    request.slot = 0;
    EXPECT_TRUE(mono->probe_observation(request, out));
    EXPECT_FALSE(out.identified);
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

// Works for a pooled instrument that has started a voice: both the pool and the selected voice are
// dereferenced unchecked.
bool newest_voice_gated(ModularInstrument& in) {
    return in.voices().voice(in.voices().pool()->select_voice(NewestVoice{})->index).gate;
}

TEST(ModularInstrumentCapabilities, AnswersYesWhateverThePatchAndState) {
    Patch mono_patch = small_patch();
    mono_patch.play_mode.mono = default_mono_config();
    for (const auto& in : {instrument(small_patch(), 1), instrument(small_patch(), 8), instrument(mono_patch, 1)}) {
        const auto all_yes = [&] {
            return in->supports_global_expression() && in->supports_independent_notes() && in->handles_sustain() &&
                   in->retriggers_same_key();
        };
        EXPECT_TRUE(all_yes());  // before the first block
        in->note_on(60, 0.0f, 1.0f);
        render(*in, 64, 64);
        EXPECT_TRUE(all_yes());
        in->reset();
        EXPECT_TRUE(all_yes());
    }
}

// The sustain-hold wrapper leaves the pedal to a modular instrument: the
// instrument itself receives the note off and holds the key.
TEST(ModularInstrumentCapabilities, SustainHoldWrapperPassesThePedalOn) {
    SustainHoldInstrument wrapper(instrument(small_patch()));
    // The wrapper owns the instrument now; the cast is valid because inner() is the
    // ModularInstrument handed over just above.
    auto& in = static_cast<ModularInstrument&>(wrapper.inner());
    EXPECT_TRUE(wrapper.handles_sustain());
    EXPECT_TRUE(wrapper.supports_global_expression());
    EXPECT_TRUE(wrapper.supports_independent_notes());
    EXPECT_TRUE(wrapper.retriggers_same_key());

    wrapper.sustain_pedal(true);
    wrapper.note_on(60, 0.0f, 1.0f);
    wrapper.note_off(60);
    EXPECT_TRUE(newest_voice_gated(in));  // held by the instrument's own pedal
    // Had the wrapper kept the note off to itself, the instrument would still see key 60 held and
    // its gate would stay open here.
    in.sustain_pedal(false);              // bypassing the wrapper
    EXPECT_FALSE(newest_voice_gated(in));
}

}  // namespace
}  // namespace orrin::synth
