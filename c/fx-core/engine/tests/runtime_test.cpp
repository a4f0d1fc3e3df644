/*
 * Runs real effect graphs through the engine's runtime interface, first alone and then as the
 * insert chain of a small engine. The cases cover parameter targets, state transfer, in-place
 * block processing and replacement while a tail rings. An impulse instrument makes the input
 * predictable, so that what sounds afterwards comes from the effects. Several cases compare two
 * instances fed alike, and an allocation guard watches the rendering calls.
 */
#include "orrin/fx/engine/runtime.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "orrin/fx/engine/graphs.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/processor.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/tracks.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::fx {
namespace {

using P = EffectParameter;
using C = EffectKindCode;

const EffectGraphLibrary kLibrary;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// input 0 -> gain 1 at `gain` -> equalizer 2 (peak), the output.
std::string chain_text(double level, double gain = 1.0) {
    EffectDocument doc;
    doc.schema_version = 5;
    doc.nodes.push_back(
        EffectNodeSpec(1, EffectKind::plain(C::Gain)).with_parameter(P::Level, level).with_input(0, gain));
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::equalizer(EqualizerMode::Peak))
                            .with_parameter(P::GainDb, 6.0)
                            .with_input(1, 1.0));
    doc.output = 2;
    return *effect_document_to_json(doc);
}

// Plans and builds in one step. The plan is destroyed on return, so the runtime has to live
// without it.
std::unique_ptr<synth::EffectRuntime> runtime_of(const std::string& text, float rate = 48000.0f) {
    auto plan = kLibrary.plan_graph(text, rate);
    EXPECT_TRUE(plan);
    auto runtime = (*plan)->build();
    EXPECT_TRUE(runtime) << runtime.error().text();
    return std::move(*runtime);
}

TEST(GraphEffectRuntime, ServesTheEnginesInterface) {
    const std::unique_ptr<synth::EffectRuntime> runtime = runtime_of(chain_text(2.0));
    EXPECT_TRUE(runtime->at_rest());
    const synth::StereoSample first = runtime->process(0.5f, -0.5f);
    // The gain turns 0.5 into 1.0, and the equalizer's boost lifts the first sample above that.
    EXPECT_GT(first.left, 1.0f);
    // The equalizer now holds filter state, which reset must clear.
    EXPECT_FALSE(runtime->at_rest());
    runtime->reset();
    EXPECT_TRUE(runtime->at_rest());

    // A value above the range is accepted and limited, while NaN is refused.
    EXPECT_TRUE(runtime->set_parameter_target(1, P::Level, 9.0));
    EXPECT_FALSE(runtime->set_parameter_target(1, P::Level, kNaN));
    EXPECT_FALSE(runtime->set_parameter_target(5, P::Level, 1.0));
    // Node 1 is a gain, which has no such parameter.
    EXPECT_FALSE(runtime->set_parameter_target(1, P::Voices, 1.0));
    // Asks for the limited value without setting it: 9 becomes the upper limit 4.
    EXPECT_EQ(runtime->clamp_parameter(1, P::Level, 9.0), 4.0);
    EXPECT_EQ(runtime->clamp_parameter(2, P::Level, 1.0), std::nullopt);

    // The tempo takes only positive finite values.
    EXPECT_EQ(runtime->tempo(), 120.0);
    for (const double ignored : {0.0, -90.0, kNaN, std::numeric_limits<double>::infinity()}) {
        runtime->set_tempo(ignored);
        EXPECT_EQ(runtime->tempo(), 120.0) << ignored;
    }
    runtime->set_tempo(90.0);
    EXPECT_EQ(runtime->tempo(), 90.0);

    // The level differs from the runtime's 2.0, but values are not part of the layout.
    EXPECT_TRUE(runtime->matches(*kLibrary.graph_layout(chain_text(0.5))));
    EXPECT_FALSE(runtime->matches(*kLibrary.graph_layout(chain_text(2.0, std::nextafter(1.0, 2.0)))));
    synth::EffectGraphLayout foreign = *kLibrary.graph_layout(chain_text(2.0));
    // Index 0 is the input node, so this spoils the gain node's kind with a code that cannot be
    // decoded.
    foreign.nodes[1].kind = 200;
    EXPECT_FALSE(runtime->matches(foreign));
}

TEST(GraphEffectRuntime, TakesStateOnlyFromACompatibleRuntime) {
    const std::unique_ptr<synth::EffectRuntime> running = runtime_of(chain_text(1.0));
    running->set_tempo(100.0);
    running->process(0.5f, 0.5f);
    // The same graph at another sample rate is not compatible.
    const std::unique_ptr<synth::EffectRuntime> other_rate = runtime_of(chain_text(1.0), 44100.0f);
    EXPECT_FALSE(other_rate->compatible_with(*running));
    // The call is allowed without a compatibility check beforehand; here it transfers nothing and
    // the runtime stays at rest.
    other_rate->take_state(*running);
    EXPECT_TRUE(other_rate->at_rest());

    // Another level does not prevent a transfer, because compatibility does not depend on
    // parameter values.
    const std::unique_ptr<synth::EffectRuntime> fresh = runtime_of(chain_text(3.0));
    ASSERT_TRUE(fresh->compatible_with(*running));
    fresh->take_state(*running);
    EXPECT_FALSE(fresh->at_rest());
    // The state is moved and not copied, so the source is left at rest.
    EXPECT_TRUE(running->at_rest());
    EXPECT_EQ(fresh->tempo(), 100.0);
}

// A track instrument that plays one impulse of 1 (left) and -1 (right) per note.
class Impulses final : public synth::Instrument {
public:
    // Notes still to be played. Each block that is not empty uses up one, so three notes sound at
    // the start of three successive blocks.
    std::uint64_t impulses = 0;
    synth::StagedBlockRender* staged_render() override { return nullptr; }
    void note_on(std::uint8_t, float, float) override { ++impulses; }
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override { impulses = 0; }
    void apply_update(const synth::InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        // An empty block keeps the note pending and must not touch index 0.
        if (impulses == 0 || left.empty()) return;
        --impulses;
        // Adds to the buffer, so the caller has to clear it first. The opposite signs tell the
        // channels apart.
        left[0] += 1.0f;
        right[0] -= 1.0f;
    }
    void render_offline(std::span<float> left, std::span<float> right) override { render(left, right); }
    void set_transport(const synth::TransportState&) override {}
    // Idle as soon as the last impulse is out, so any sound after that belongs to the effects.
    bool is_idle() const override { return impulses == 0; }
    std::size_t active_voice_count() const override { return impulses == 0 ? 0 : 1; }
    bool is_key_sounding(std::uint8_t) const override { return impulses != 0; }
    void reset() override { impulses = 0; }
};

// An engine of one impulse track with `setup` installed and the hand-off enabled.
struct Session {
    // Declared before the handle because members are initialized in this order and the handle is
    // taken from the finished engine.
    synth::Engine engine;
    std::optional<synth::EffectsHandoff> handle;
    std::vector<float> left = std::vector<float>(256);
    std::vector<float> right = std::vector<float>(256);
    std::vector<float> scratch_left = std::vector<float>(256);
    std::vector<float> scratch_right = std::vector<float>(256);

    // Static because it runs before the members exist. Installing effects and enabling the
    // hand-off each take the engine and return it, so the steps form a chain.
    static synth::Engine make(const synth::EffectsSetup& setup) {
        synth::EngineSpec spec;
        synth::TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<synth::Instrument>, synth::InstrumentBuildError> {
            return std::make_unique<Impulses>();
        };
        spec.tracks.push_back(std::move(track));
        auto installed =
            synth::Engine::install_effects(synth::Engine::build_unlimited(std::move(spec), 48000), kLibrary, setup);
        EXPECT_TRUE(installed) << installed.error().message();
        return std::move(*synth::EffectsHandoff::enable(std::move(*installed), 0));
    }

    explicit Session(const synth::EffectsSetup& setup)
        : engine(make(setup)), handle(synth::EffectsHandoff::take(engine)) {}

    // The cast holds because the factory in make creates no other instrument.
    Impulses& impulses() { return static_cast<Impulses&>(*engine.tracks()[0].instrument); }

    // One sub-block of `n` frames into `left` and `right`.
    void render_block(std::size_t n) {
        // The instrument adds to its buffers, so leftovers from the previous block would be heard
        // again. The buffers hold 256 frames, the upper limit for n.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // Renders track 0 with its inserts directly, without the engine's full render path.
        synth::render_track_with_inserts(0, engine.track(0), engine.effects_stage(), synth::SourceRender::Plain,
                                         {scratch_left, scratch_right},
                                         {std::span(left).first(n), std::span(right).first(n)}, 120.0);
    }
    // Its left channel.
    std::vector<float> render(std::size_t n) {
        // Returns a copy, as the next call clears the buffers.
        render_block(n);
        return {left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n)};
    }
};

// The engine's sub-blocks through an insert chain of seven kinds: in runs, in
// place on planar samples and without allocating, with the bits of the
// same frames one at a time; a target set between sub-blocks glides alike.
TEST(GraphEffectRuntime, SubBlocksInRunsGiveTheFrameBits) {
    EffectDocument doc;
    doc.schema_version = 18;
    const EffectKind chain[] = {EffectKind::equalizer(EqualizerMode::Peak),
                                EffectKind::plain(C::Compressor),
                                EffectKind::plain(C::ResonanceSuppressor),
                                EffectKind::plain(C::StereoChorus),
                                EffectKind::echo(200.0f),
                                EffectKind::plain(C::RoomReverb),
                                EffectKind::plain(C::Gain)};
    // Node id + 1 reads node id, so the first takes input 0 and the seventh, the gain, becomes the
    // output.
    for (std::uint32_t id = 0; id < std::size(chain); ++id) {
        doc.nodes.push_back(EffectNodeSpec(id + 1, chain[id]).with_input(id, 1.0));
    }
    doc.output = static_cast<std::uint32_t>(std::size(chain));
    const std::string text = *effect_document_to_json(doc);
    // Two runtimes of the same text: one is fed frame by frame, the other in runs.
    const std::unique_ptr<synth::EffectRuntime> frames = runtime_of(text);
    const std::unique_ptr<synth::EffectRuntime> runs = runtime_of(text);
    std::vector<float> left(300), right(300);
    // Counts frames across blocks, so the test signal continues smoothly over their borders.
    std::size_t n = 0;
    // Mixes a single frame, odd sizes and the full 300 of the buffers, since results must not
    // depend on where blocks end.
    for (const std::size_t block : {256u, 1u, 37u, 300u, 64u, 256u, 5u, 300u}) {
        // Node 7 is the gain. Its target changes with the block size: 1 gives 0.1, 37 gives 3.7,
        // and 256 asks for 25.6, which is limited to 4.
        for (synth::EffectRuntime* r : {frames.get(), runs.get()}) r->set_parameter_target(7, P::Level, 0.1 * block);
        std::vector<float> expected_left(block), expected_right(block);
        for (std::size_t i = 0; i < block; ++i, ++n) {
            // A sine for 600 of every 900 frames, then silence in which the tails can be heard.
            left[i] = static_cast<float>(std::sin(0.01 * double(n))) * (n % 900 < 600 ? 0.8f : 0.0f);
            // A spike every 97 frames on a constant level gives the right channel a different
            // shape from the left.
            right[i] = n % 97 == 0 ? 0.9f : -0.1f;
            // This pass must come before the run, which overwrites the input in place.
            const synth::StereoSample s = frames->process(left[i], right[i]);
            expected_left[i] = s.left;
            expected_right[i] = s.right;
        }
        {
            // The guard covers just the run; the vectors for the expected samples are allocated
            // before it.
            const orrin::testing::AllocationGuard guard;
            runs->process_run(std::span(left).first(block), std::span(right).first(block));
            EXPECT_EQ(guard.counts().allocations, 0u);
            EXPECT_EQ(guard.counts().frees, 0u);
        }
        for (std::size_t i = 0; i < block; ++i) {
            // Comparing bits is stricter than comparing floats, which would take 0.0 and -0.0 for
            // equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(expected_left[i])) << n;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(expected_right[i])) << n;
        }
    }
}

synth::EffectsSetup track_setup(double level) { return {{{synth::EffectBus::track(0), chain_text(level)}}}; }

// The engine's own effect cases on real graphs: a track chain renders without
// allocating, parameter commands clamp, reset silences and quiescence waits for it.
TEST(GraphEffectRuntime, RunsInsideTheEngine) {
    Session s(track_setup(0.5));
    synth::Engine& engine = s.engine;
    // The NaN command must leave the chain usable, and the next one is limited to 4, as the target
    // below shows.
    engine.apply_command(synth::command::EffectParameter{synth::EffectBus::track(0), {1, P::Level}, kNaN});
    engine.apply_command(synth::command::EffectParameter{synth::EffectBus::track(0), {1, P::Level}, 9.0});
    // The cast relies on the library building no other runtime class. Node 1 is the gain, and its
    // first slot is the level.
    const auto& graph = static_cast<const GraphEffectRuntime&>(*engine.tracks()[0].insert_chain).graph();
    EXPECT_EQ(graph.nodes[1].slots[0].ramp.target, 4.0);

    // Sets the pending count directly, so no note event is needed.
    s.impulses().impulses = 1;
    {
        const orrin::testing::AllocationGuard guard;
        s.render_block(64);
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    EXPECT_GT(s.left[0], 0.5f);  // the level glides up from 0.5 and the peak adds 6 dB
    EXPECT_LT(s.right[0], -0.5f);
    // The impulse is used up and the instrument idle, so just the insert chain keeps the engine
    // busy.
    EXPECT_FALSE(engine.is_quiescent());  // the equalizer still rings
    engine.apply_command(synth::command::EffectReset{synth::EffectBus::track(0)});
    EXPECT_TRUE(engine.is_quiescent());
}

// Swapping in the same chain mid-tail sounds exactly like never swapping; a
// chain at another level glides there from the running level.
TEST(GraphEffectRuntime, ReplacementsKeepTailsAndGlides) {
    Session swapped(track_setup(0.5));
    Session kept(track_setup(0.5));
    // Both sessions get the same impulse, so that the swap is the one difference between them.
    for (Session* s : {&swapped, &kept}) s->impulses().impulses = 1;
    // Confirms that the two agree before the swap, otherwise the later comparison would prove
    // nothing.
    EXPECT_EQ(swapped.render(32), kept.render(32));
    auto same = swapped.handle->prepare_replacement(kLibrary, track_setup(0.5));
    ASSERT_TRUE(same) << same.error().message();
    swapped.handle->publish(std::move(*same));
    // Publishing just hands the chain over; polling on the engine's side installs it, so rendering
    // without this step would still use the old chain.
    ASSERT_TRUE(synth::EffectsHandoff::poll(swapped.engine));
    const std::vector<float> tail = swapped.render(64);
    EXPECT_EQ(kept.render(64), tail);
    EXPECT_NE(tail[0], 0.0f);  // the equalizer's ring carried over

    auto louder = swapped.handle->prepare_replacement(kLibrary, track_setup(2.0));
    ASSERT_TRUE(louder);
    swapped.handle->publish(std::move(*louder));
    ASSERT_TRUE(synth::EffectsHandoff::poll(swapped.engine));
    const auto& graph = static_cast<const GraphEffectRuntime&>(*swapped.engine.tracks()[0].insert_chain).graph();
    // The starting value comes from the running chain and the target from the new one, so the
    // level glides from 0.5 to 2.0 without a jump.
    EXPECT_EQ(graph.nodes[1].slots[0].ramp.value, 0.5);
    EXPECT_EQ(graph.nodes[1].slots[0].ramp.target, 2.0);
}

}  // namespace
}  // namespace orrin::fx
