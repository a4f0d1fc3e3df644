// A modular track whose wavetable reads by moments refuses a block rendered
// under flush-to-zero or denormals-are-zero: the staged probe stops at the
// failing frame, rolls the voices back and the block renders again once the
// default control word is back.
#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/render/source_error.hpp"

namespace orrin::synth {
namespace {

// Sets control-word bits for one scope and restores the caller's word on
// every exit, so a failing assertion cannot leak them into later tests.
class ControlWordBits {
public:
    explicit ControlWordBits(unsigned bits) noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | bits); }
    ~ControlWordBits() { _mm_setcsr(saved_); }
    ControlWordBits(const ControlWordBits&) = delete;
    ControlWordBits& operator=(const ControlWordBits&) = delete;

private:
    unsigned saved_;
};

NodeSpec node(std::uint32_t id, NodeKind kind) {
    NodeSpec n;
    n.id = NodeId{id};
    n.kind = kind;
    return n;
}

// A sine wavetable read by moments straight into the output.
compile::CompiledPatchHandle moment_program() {
    Patch p;
    p.schema_version = 46;
    p.name = "moment";
    std::vector<float> frame(256);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = float(std::sin(2.0 * M_PI * double(i) / 256.0));
    p.wavetables = {WavetableSpec{4, {frame}}};
    NodeSpec table = node(5, NodeKind::wavetable(4));
    table.phase_source_law = PhaseSourceLaw::Moment20;
    p.nodes = {node(3, NodeKind(NodeKindCode::Output)), table};
    p.output = NodeId{3};
    p.cables = {Cable{Endpoint{NodeId{5}, 0}, Endpoint{NodeId{3}, 0}, MappingValue::binary32(1.0f),
                      MappingValue::binary32(0.0f)}};
    auto program = compile::compile_patch(p, nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    return *program;
}

Engine moment_engine(const compile::CompiledPatchHandle& program) {
    EngineSpec spec;
    TrackSpec track;
    track.instrument = [program](const dsp::SynthesisBudget*,
                                 float rate) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        auto instrument = ModularInstrument::build(program, 1, rate);
        EXPECT_TRUE(instrument->cold_twin_ready());  // staged storage: the checked route
        return std::unique_ptr<Instrument>(std::move(instrument));
    };
    spec.tracks.push_back(std::move(track));
    return Engine::build_unlimited(std::move(spec), 48000);
}

TEST(MomentArithmetic, BlockUnderUnsupportedControlWordIsRefusedAndRendersAfterwards) {
    const compile::CompiledPatchHandle program = moment_program();
    const struct {
        std::string name;
        unsigned bits;
    } cases[] = {{"flush-to-zero", 0x8000u}, {"denormals-are-zero", 0x0040u}};
    for (const auto& c : cases) {
        Engine engine = moment_engine(program);
        ASSERT_NE(engine.tracks()[0].instrument->staged_render(), nullptr) << c.name;
        const std::vector<TimedCommand> commands = {{command::Note{0, note_command::NoteOn{60, 0.0f, 1.0f}}, 0}};
        std::vector<float> left(256, 9.0f), right(256, 9.0f);
        {
            const ControlWordBits unsupported(c.bits);
            const auto refused = render_block(engine, {.left = left, .right = right, .commands = commands});
            ASSERT_TRUE(refused) << c.name;
            EXPECT_FALSE(refused->complete) << c.name;
            EXPECT_EQ(refused->completed_host_frames, 0u) << c.name;
            EXPECT_EQ(refused->committed_commands, 1u) << c.name;
            ASSERT_TRUE(refused->observation) << c.name;
            const StagedObservation& seen = *refused->observation;
            EXPECT_EQ(seen.where, StagedObservation::Where::Track) << c.name;
            EXPECT_EQ(seen.track, 0u) << c.name;
            EXPECT_EQ(seen.frame, 0u) << c.name;
            EXPECT_EQ(seen.record.kind, 1u) << c.name;
            EXPECT_EQ(seen.record.code, static_cast<std::uint8_t>(InstrumentSourceError::Kind::Phase)) << c.name;
            EXPECT_EQ(seen.record.values[0], std::optional<std::uint64_t>(5)) << c.name << ": the wavetable node";
            EXPECT_EQ(engine.last_outcome(), *refused) << c.name;
            EXPECT_EQ(engine.telemetry()->early_stops.load(), 1u) << c.name;
        }
        EXPECT_EQ(left, std::vector<float>(256, 9.0f)) << c.name << ": nothing written";

        // The default control word: the same position renders, from the voice as it was.
        const auto again = render_block(engine, {.left = left, .right = right});
        ASSERT_TRUE(again) << c.name;
        EXPECT_TRUE(again->complete) << c.name;
        EXPECT_EQ(again->completed_host_frames, 256u) << c.name;
        EXPECT_FALSE(again->observation) << c.name;
        float peak = 0.0f;
        for (float s : left) {
            ASSERT_TRUE(std::isfinite(s)) << c.name;
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(peak, 0.0f) << c.name << ": the held note sounds";
        EXPECT_EQ(engine.telemetry()->early_stops.load(), 1u) << c.name;
    }
}

}  // namespace
}  // namespace orrin::synth
