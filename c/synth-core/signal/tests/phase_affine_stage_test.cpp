// The affine stage of the phase integrator: steady tones finish there (by the
// affine reader or the harmonic carrier) with moments that enclose a
// long-double reference; the stage declines, fails or hands over exactly as
// its counters say.
#include "orrin/synth/phase_reconstruction/integration/affine/carrier/stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "affine_fixture.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/modular/compile/binding/phase_cell_enclosure.hpp"
#include "orrin/synth/phase_reconstruction/integration/affine/reader/cells.hpp"
#include "orrin/synth/phase_reconstruction/integration/integrator.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "phase_reference.hpp"

namespace orrin::synth {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

// Real value at phase x, in cycles, of a one-sided harmonic list: each coefficient stands for
// itself and its conjugate, hence the factor 2. Index h is harmonic h + 1, so there is no constant
// term, and an empty list gives 0. A single coefficient {0.1, 0} gives 0.2 at x = 0 and -0.2 at x
// = 0.5.
long double series(const HarmonicSource& s, long double x) {
    long double v = 0;
    for (std::size_t h = 0; h < s.coefficients.size(); ++h) {
        const long double a = kTwoPi * static_cast<long double>(h + 1) * x;
        v += 2 * (s.coefficients[h].re * std::cos(a) - s.coefficients[h].im * std::sin(a));
    }
    return v;
}

// The mixture's value at phase x (cycles) for a point position and frequency,
// weighted by hand: the crossfade of the frequency's level and the blend of
// the two frames around the position.
struct Reference {
    const AffineFixture& f;
    PhaseTrajectory t;

    // Controls are read from knot 0 alone, so the result stands for the whole block only when
    // every knot holds the same amplitude, frequency and position. The level is chosen by the size
    // of the frequency, which gives negative and positive frequencies the same levels.
    long double value(long double x) const {
        const TrajectoryKnot& k = t.knots[0];
        const MixtureGeometry& g = *f.geometry;
        const std::size_t level = g.level_for(std::fabs(k.frequency));
        const MixtureLevelItem& item = g.levels()[level];
        long double up = 0;
        if (level + 1 < g.levels().size() && item.crossfade_width > 0) {
            up = std::clamp<long double>((std::fabs(k.frequency) - item.crossfade_start) / item.crossfade_width, 0, 1);
        }
        // Positions 0 to 1 span frames 0 to 2. Position 0.75 gives w = 1.5, so frames 1 and 2 with
        // half the weight each; position 1 gives w = 2, so frame 2 alone with blend 0.
        const long double w = 2.0L * k.position;  // three frames
        const auto frame = static_cast<std::size_t>(std::min<long double>(std::floor(w), 2));
        const long double blend = w - frame;
        long double v = 0;
        for (std::size_t l = 0; l < 2; ++l) {
            const long double wl = l == 0 ? 1 - up : up;
            // Needed for more than speed: on the last level up stays 0, and without this skip the
            // loop would ask for the source of level + 1, which does not exist.
            if (wl == 0) continue;
            for (std::size_t fr = 0; fr < 2; ++fr) {
                const long double wf = fr == 0 ? 1 - blend : blend;
                if (wf == 0) continue;
                v += wl * wf * series(*f.tables.source(level + l, std::min<std::size_t>(frame + fr, 2)), x);
            }
        }
        return k.amplitude * v;
    }

    // Moments of cell c, time t in [0, 1] of the cell.
    std::array<long double, 8> cell(std::size_t c) const {
        // Phase is in cycles and the offset in radians, so the offset is divided by two pi before
        // they are added.
        const long double start = t.knots[kBlockStartKnot].phase + t.knots[0].phase_offset / kTwoPi;
        // The increment covers the block of 32 cells: with an increment of 0.5 each cell sweeps
        // 0.5 / 32 = 0.015625 cycles, and cell c begins c of those steps after start.
        const long double per_cell = static_cast<long double>(t.increment) / 32;
        return reference::lane_integrals(
            [&](long double s) { return value(start + per_cell * (static_cast<long double>(c) + s)); }, 0.0L, 1.0L, 2);
    }
};

using ReferenceMoments = std::array<std::array<long double, 8>, kBlockCells>;

ReferenceMoments reference_moments(const Reference& r) {
    ReferenceMoments out{};
    for (std::size_t c = 0; c < kBlockCells; ++c) out[c] = r.cell(c);
    return out;
}

// Holding the reference between both ends is not enough, as a very wide interval would do that
// too; the radius limit rules it out. The bounds are doubles compared in long double, so the
// comparison itself rounds nothing. One panel per cell means no cell was split.
void expect_encloses(const ReferenceMoments& reference, const MixtureMoments& m, const char* what) {
    for (std::size_t c = 0; c < kBlockCells; ++c) {
        const auto& expected = reference[c];
        for (std::size_t j = 0; j < kCellMoments; ++j) {
            const dsp::RoundedInterval e = m.cells[c].enclosures[j];
            EXPECT_LE(e.lower, expected[j]) << what << " cell " << c << " moment " << j;
            EXPECT_GE(e.upper, expected[j]) << what << " cell " << c << " moment " << j;
            EXPECT_LE(m.cells[c].radii[j], 3.75e-7) << what;
        }
        EXPECT_EQ(m.cells[c].panels, 1u) << what;
    }
}

// Each case runs the same trajectory under both mode values against one reference. Clearing the
// views in the context is what moves a tone from the reader to the carrier; the fixture itself is
// left alone. The counters then tell which of the two did the work, which the moments alone cannot
// show.
TEST(AffineStage, SteadyTonesFinishInTheStageAndEncloseTheReference) {
    const AffineFixture f;
    struct Case {
        const char* what;
        PhaseTrajectory trajectory;
        bool tables;       // false: no reader views, so the carrier integrates
        bool tree_blocks;  // the reader skips aligned runs through the moment trees
    };
    const std::vector<Case> cases{
        {"reader, slow", AffineFixture::steady(0.0137), true, false},
        {"reader, fast forward", AffineFixture::steady(2.3), true, true},
        {"reader, fast backward", AffineFixture::steady(-2.3, 0.0), true, true},
        {"reader, offset and crossfade", AffineFixture::steady(0.05, 0.7, -0.6, 0.8, 500.0, 1.3), true, false},
        {"carrier, slow", AffineFixture::steady(0.0137), false, false},
        {"carrier, fast backward", AffineFixture::steady(-0.4, 12.25, 0.5, 0.6), false, false},
    };
    for (const Case& k : cases) {
        const ReferenceMoments reference = reference_moments(Reference{f, k.trajectory});
        for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
            const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(mode);
            MixtureContext context = f.context(settings);
            if (!k.tables) context.tables.views = {};
            PhaseMixtureWork work;
            std::optional<orrin::testing::AllocationGuard> guard;
            // The guard is armed just before the call and dropped right after it, so only the
            // integration is held to allocating nothing. The optional makes this possible without
            // a new scope, which would end the life of m before the checks below.
            guard.emplace();
            const auto m = integrate_phase_mixture(context, k.trajectory, work);
            guard.reset();
            ASSERT_TRUE(m) << k.what << ": " << m.error().message();
            expect_encloses(reference, *m, k.what);
            EXPECT_EQ(work.affine_attempts, 1u) << k.what;
            EXPECT_EQ(work.candidate_panels, 32u) << k.what;
            EXPECT_EQ(m->candidate_panels, 32u) << k.what;
            EXPECT_EQ(work.stable_panels, 32u) << k.what;
            EXPECT_EQ(work.affine_admitted_intervals, 32u) << k.what;
            // The reader is tried first even with no views, so its attempt is counted in every
            // case; in the carrier cases it then admits 0 cells while the stage as a whole still
            // admits 32.
            EXPECT_EQ(work.reader_affine_attempts, 1u) << k.what;
            EXPECT_EQ(work.reader_affine_admitted_intervals, k.tables ? 32u : 0u) << k.what;
            EXPECT_EQ(work.affine_harmonics > 0, !k.tables) << k.what;
            EXPECT_EQ(work.reader_moment_blocks > 0, k.tree_blocks) << k.what;
            EXPECT_EQ(work.reader_moment_fallbacks, 0u) << k.what;
            // The panel route never ran.
            EXPECT_EQ(work.boundary_panels, 0u) << k.what;
            EXPECT_EQ(work.reader_hull_calls, 0u) << k.what;
            EXPECT_EQ(work.boundary_admitted_panels, 0u) << k.what;
        }
    }
}

// With a zero increment the signal is one constant v over the block. Each moment weighs it with
// one of eight Bernstein polynomials of degree 7, whose integral over a unit cell is 1/8, so all
// 32 rows must hold v / 8 in every entry.
TEST(AffineStage, HeldPhaseGivesAnEighthOfTheValueInEveryMoment) {
    const AffineFixture f;
    const PhaseTrajectory t = AffineFixture::steady(0.0, 0.123);
    for (const bool tables : {true, false}) {
        MixtureContext context = f.context(PhaseMixtureSettings::moment_source(0));
        if (!tables) context.tables.views = {};
        PhaseMixtureWork work;
        const auto m = integrate_phase_mixture(context, t, work);
        ASSERT_TRUE(m) << m.error().message();
        const long double v = Reference{f, t}.value(0.123L) / 8;
        for (const CellMoments& row : m->cells) {
            for (std::size_t j = 0; j < kCellMoments; ++j) {
                EXPECT_LE(row.enclosures[j].lower, v);
                EXPECT_GE(row.enclosures[j].upper, v);
            }
        }
    }
}

// The stage is called directly, because the integrator would answer a decline by going on to the
// panel route and so could fill the counters. Each case changes one thing about a steady block.
TEST(AffineStage, DeclinesBeforeCountingWhatItCannotRead) {
    const AffineFixture f;
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(0);
    const MixtureContext context = f.context(settings);
    PhaseTrajectory moving = AffineFixture::steady(0.01);
    moving.knots[5].amplitude = 0.81;
    PhaseTrajectory not_linear = AffineFixture::steady(0.01);
    not_linear.linear = 0;
    PhaseTrajectory nan_knot = AffineFixture::steady(0.01);
    nan_knot.knots[17].position = std::numeric_limits<double>::quiet_NaN();
    PhaseMixtureSettings no_boundary = settings;
    no_boundary.boundary_fraction = 0.0;
    struct Case {
        const char* what;
        PhaseTrajectory trajectory;
        PhaseMixtureSettings settings;
    };
    for (const Case& k : std::vector<Case>{{"amplitude moves at knot 5", moving, settings},
                                           {"phase not linear", not_linear, settings},
                                           {"non-finite knot", nan_knot, settings},
                                           {"silent frame only", AffineFixture::steady(0.01, 0.3, 0.8, 1.0), settings},
                                           {"no tolerance split", AffineFixture::steady(0.01), no_boundary}}) {
        // Channels are prepared from this unaltered trajectory in each case, while the altered one
        // goes only to the stage. The NaN knot therefore never reaches prepare_trajectory, and the
        // decline comes from the stage's own checks.
        const PhaseTrajectory steady = AffineFixture::steady(0.01);  // the prepared trajectory refers to it
        const auto prepared = prepare_trajectory(steady);
        const auto polynomials = prepare_channels(*prepared);
        AffineCellTable cells{};
        const AffineStageContext stage{&*f.geometry, context.tables, &*polynomials, &cells, k.settings};
        PhaseMixtureWork work;
        const auto out = integrate_affine_block(stage, k.trajectory, 0, 32, work);
        EXPECT_EQ(out.kind, StageOutcome<MixtureMoments>::Kind::Declined) << k.what;
        // The whole record is compared with a new one, so a decline must leave no trace: the route
        // that takes over starts from the caller's counts unchanged.
        EXPECT_EQ(work, PhaseMixtureWork{}) << k.what;
    }
}

// A failure ends the integration, whereas a decline passes the block on. The cell reported is the
// one that broke a limit, or the first cell of a range that is refused as a whole.
TEST(AffineStage, FailuresCarryTheirCellAndTheCounters) {
    const AffineFixture f;
    const PhaseTrajectory t = AffineFixture::steady(0.02);
    const auto prepared = prepare_trajectory(t);
    const auto polynomials = prepare_channels(*prepared);
    using Kind = StageOutcome<MixtureMoments>::Kind;
    struct Case {
        const char* what;
        std::uint64_t first, end;
        std::uint32_t panel_limit, component_limit, candidates_before;
        PhaseMixtureFailure failure;
        std::uint64_t cell;
    };
    // For the range 7 to 9 with 99 panels already counted and a limit of 100, cell 7 takes the
    // count to 100 and still fits; cell 8 would make 101, so it is reported. A limit of 0 fails at
    // the first cell asked for: cell 0 for panels, cell 4 for components.
    for (const Case& k :
         std::vector<Case>{{"empty range", 3, 3, 16384, 81920, 0, PhaseMixtureFailure::InvalidInterval, 3},
                           {"range past the block", 0, 33, 16384, 81920, 0, PhaseMixtureFailure::InvalidInterval, 0},
                           {"panel limit one short", 7, 9, 100, 81920, 99, PhaseMixtureFailure::WorkBudgetExceeded, 8},
                           {"no panels", 0, 32, 0, 81920, 0, PhaseMixtureFailure::WorkBudgetExceeded, 0},
                           {"no components", 4, 32, 16384, 0, 0, PhaseMixtureFailure::ComponentBudgetExceeded, 4}}) {
        AffineCellTable cells{};
        PhaseMixtureSettings s = PhaseMixtureSettings::moment_source(0);
        s.panel_limit = k.panel_limit;
        s.component_limit = k.component_limit;
        const AffineStageContext stage{&*f.geometry, f.tables, &*polynomials, &cells, s};
        PhaseMixtureWork work;
        // The count is seeded because the limit applies to the caller's running total, not to the
        // panels of this call alone.
        work.candidate_panels = k.candidates_before;
        const auto out = integrate_affine_block(stage, t, k.first, k.end, work);
        ASSERT_EQ(out.kind, Kind::Failed) << k.what;
        EXPECT_EQ(out.failure, k.failure) << k.what;
        EXPECT_EQ(out.cell, k.cell) << k.what;
    }

    // Through the integrator: the error carries [0, 1] and the caller's counters.
    PhaseMixtureSettings none = PhaseMixtureSettings::moment_source(0);
    none.panel_limit = 0;
    PhaseMixtureWork work;
    const auto r = integrate_phase_mixture(f.context(none), t, work);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), PhaseMixtureFailure::WorkBudgetExceeded);
    EXPECT_EQ(r.error().interval_index, 0u);
    EXPECT_EQ(r.error().begin, 0.0);
    EXPECT_EQ(r.error().end, 1.0);
    EXPECT_EQ(r.error().work, work);
    // Unlike a decline, a failure keeps its attempt in the counters.
    EXPECT_EQ(work.affine_attempts, 1u);

    // Without a boundary share the stage declines and the panel route fails before any panel.
    PhaseMixtureSettings no_boundary = PhaseMixtureSettings::moment_source(0);
    no_boundary.boundary_fraction = 0.0;
    const auto b = integrate_phase_mixture(f.context(no_boundary), t, work);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().kind(), PhaseMixtureFailure::AccuracyNotMet);
    EXPECT_EQ(b.error().interval_index, 0u);
    EXPECT_EQ(work.candidate_panels, 0u);
}

// Four terms meet here, two levels by two frames, and w = 2 * 0.75 = 1.5 gives both frames a
// share. The two terms of the silent frame are only counted; the two of the other frame are the
// only ones attempted, whichever of reader and carrier runs. Leaving the silent ones out must not
// disturb the enclosure.
TEST(AffineStage, SilentComponentsAreCountedAndLeftOut) {
    const AffineFixture f;
    // Position 0.75 blends the three-harmonic frame with the constant (silent) one.
    const PhaseTrajectory t = AffineFixture::steady(0.03, 0.3, 0.8, 0.75);
    const ReferenceMoments reference = reference_moments(Reference{f, t});
    for (const bool tables : {true, false}) {
        MixtureContext context = f.context(PhaseMixtureSettings::moment_source(0));
        if (!tables) context.tables.views = {};
        PhaseMixtureWork work;
        const auto m = integrate_phase_mixture(context, t, work);
        ASSERT_TRUE(m) << m.error().message();
        expect_encloses(reference, *m, tables ? "reader" : "carrier");
        EXPECT_EQ(work.zero_components, 2u);  // both levels of the silent frame
        EXPECT_EQ(work.affine_component_attempts, 2u);
        EXPECT_EQ(work.component_attempts, 2u);
    }
}

TEST(AffineReader, UnadmittedTreeBlocksFallBackToPlainTableCells) {
    const AffineFixture f;
    // Trees whose every block is only known within [-1, 1]: the first attempt
    // of each cell reads blocks that cannot be admitted.
    std::vector<ReaderRecord> wide;
    // The copies keep each tree's node count, cells and bounds, and swap only the node moments for
    // loose ones. What changes for the reader is thus the width of the blocks and not the shape of
    // the trees.
    for (const ReaderRecord& r : f.tables.records) {
        dsp::BernsteinMoments loose;
        loose.entries.fill({-1.0, 1.0});
        wide.push_back(ReaderRecord{dsp::MomentTree(std::vector<dsp::BernsteinMoments>(r.tree.node_count(), loose),
                                                    r.tree.cells(), r.tree.value_bound(), r.tree.slope_bound())});
    }
    MixtureContext context = f.context(PhaseMixtureSettings::moment_source(0));
    context.tables.records = wide;
    const PhaseTrajectory t = AffineFixture::steady(2.3);
    PhaseMixtureWork work;
    const auto m = integrate_phase_mixture(context, t, work);
    ASSERT_TRUE(m) << m.error().message();
    expect_encloses(reference_moments(Reference{f, t}), *m, "fallback");
    // One fallback per block cell: each of the 32 is read through the blocks first, found too
    // wide, and read again by table cells. The block counter stays above zero because the first
    // reading is counted although its result is dropped.
    EXPECT_EQ(work.reader_moment_fallbacks, 32u);
    EXPECT_GT(work.reader_moment_blocks, 0u);
    EXPECT_EQ(work.reader_affine_admitted_intervals, 32u);
}

TEST(AffineReader, SegmentsAndAdmission) {
    // A start of 2.25 cycles is reduced to 0.25, and an increment of 0.5 gives each cell 0.5 / 32
    // = 0.015625, exact in binary. Cell 31 starts at 0.25 + 31 * 0.015625 = 0.734375.
    AffinePhase phase{{2.25, 2.25}, 0.5, 1.0, 0.0, 0.0};
    const auto s0 = affine_cell_segment(phase, 0);
    ASSERT_TRUE(s0);
    EXPECT_EQ(s0->start, 0.25);
    EXPECT_EQ(s0->advance, 0.5 / 32);
    EXPECT_GE(s0->radius, 0.0);
    EXPECT_LT(s0->radius, 1e-15);
    const auto s31 = affine_cell_segment(phase, 31);
    ASSERT_TRUE(s31);
    EXPECT_NEAR(s31->start, 0.25 + 31 * 0.5 / 32, 1e-15);
    phase.increment = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(affine_cell_segment(phase, 1));

    // Each sum is the point 0.125, so the width of the row comes from the extra error passed in.
    // An error of 1e-8 fits the limit of 1e-7 and pushes the lower end to 0.125 - 1e-8 or below;
    // 2e-7 is over the limit, and a negative or NaN error is refused, not read as zero.
    CellMomentSums sums{};
    sums.fill({0.125, 0.125});
    for (const std::uint8_t packed : {std::uint8_t{0}, dsp::packed_level()}) {
        const auto row = admit_reader_cell(packed, sums, 1e-8, 1e-7);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->panels, 1u);
        EXPECT_LE(row->enclosures[3].lower, 0.125 - 1e-8);
        EXPECT_FALSE(admit_reader_cell(packed, sums, 2e-7, 1e-7));
        EXPECT_FALSE(admit_reader_cell(packed, sums, -1.0, 1e-7));
        EXPECT_FALSE(admit_reader_cell(packed, sums, std::numeric_limits<double>::quiet_NaN(), 1e-7));
    }

    // Accumulation reports a sum that leaves the finite numbers.
    CellMomentSums acc{};
    // The sums must start from zero, as the call adds to what is there: 2 * 0.125 = 0.25 is then
    // the value to enclose. In the last call 1e308 * 1e10 lies beyond the largest double, about
    // 1.8e308, and one such moment is enough to fail the whole call.
    acc.fill(Enclosure::zero());
    EXPECT_TRUE(accumulate_scaled_moments(acc, {2.0, 2.0}, sums));
    EXPECT_LE(acc[0].lower, 0.25);
    EXPECT_GE(acc[0].upper, 0.25);
    EXPECT_FALSE(accumulate_scaled_moments(acc, {1e308, 1e308}, CellMomentSums{{{1e10, 1e10}}}));
}

// Four entries over tables of one size, each crossing exactly 128 table cells
// in every block cell: the whole piece budget, read and admitted. One table
// cell more per block cell is a span the reader cannot take.
TEST(AffineReader, ReadsTheWholePieceBudgetAndDeclinesASpanPastIt) {
    const AffineFixture f;
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(0);
    const AffineReadContext read{&*f.geometry, f.tables, settings};
    const auto point = [](double x) { return dsp::RoundedInterval::point(x); };
    // 440 Hz at position 0.25: frames 0 and 1 of the richer level, each taken
    // twice in place of the coarser level's pair.
    auto mix = classify_mixture(*f.geometry, true, true, point(0.25), point(440.0), point(440.0), 0.25, 440.0);
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->count, 4u);
    ASSERT_EQ(mix->terms[0].level, mix->terms[1].level);
    // Repeating terms makes four entries over equal tables, at the price of a mixture that matches
    // no trajectory. Only counters and radii can be checked below, not values against the
    // reference.
    mix->terms[2] = mix->terms[0];
    mix->terms[3] = mix->terms[1];
    mix->count = 4;
    const std::uint64_t n = f.tables.view(mix->terms[0].level, 0)->size();
    ASSERT_EQ(f.tables.view(mix->terms[0].level, 1)->size(), n);

    for (const std::uint64_t crossed : {std::uint64_t{127}, std::uint64_t{128}}) {
        // `crossed` table cells per block cell exactly, from inside a table cell.
        const AffinePhase phase{
            {0.3, 0.3}, 32.0 * static_cast<double>(crossed) / static_cast<double>(n), 0.8, 0.25, 440.0};
        std::uint64_t pieces = 0, refused = 0;
        std::int64_t widest = 0;
        for (std::uint64_t j = 0; j < kBlockCells; ++j) {
            const auto segment = affine_cell_segment(phase, j);
            ASSERT_TRUE(segment);
            const auto span = cell_span(segment->start, segment->advance, n);
            if (!span) {
                ++refused;
                continue;
            }
            widest = std::max(widest, span->cells);
            // Four entries by 128 table cells by 32 block cells comes to 16384 pieces, the budget
            // checked below.
            pieces += 4 * static_cast<std::uint64_t>(span->cells);
        }
        PhaseMixtureWork work;
        std::optional<orrin::testing::AllocationGuard> guard;
        guard.emplace();
        const auto out = read_affine_cells(0.0, read, phase, *mix, 0, kBlockCells, work);
        guard.reset();
        if (crossed == 127) {
            EXPECT_EQ(refused, 0u);
            EXPECT_EQ(widest, 128);
            EXPECT_EQ(pieces, kReaderBlockPieces);
            ASSERT_EQ(out.kind, StageOutcome<MixtureMoments>::Kind::Completed);
            // Every piece read once: by a table cell or inside a tree block.
            EXPECT_EQ(work.reader_moment_fallbacks, 0u);
            EXPECT_EQ(std::uint64_t{work.reader_cell_pieces} + work.reader_moment_cells, kReaderBlockPieces);
            EXPECT_GT(work.reader_moment_blocks, 0u);
            EXPECT_EQ(work.affine_admitted_intervals, 32u);
            EXPECT_EQ(work.reader_affine_admitted_intervals, 32u);
            for (const CellMoments& row : out.value.cells) {
                for (const double r : row.radii) EXPECT_LE(r, settings.accuracy_target);
            }
        } else {
            EXPECT_EQ(refused, kBlockCells);  // 129 table cells: more than a span holds
            EXPECT_EQ(out.kind, StageOutcome<MixtureMoments>::Kind::Declined);
            // Called directly, the reader counts its attempt before it declines; the stage,
            // declining on its own checks, counts nothing. The whole record is compared, so no
            // other counter may move.
            PhaseMixtureWork attempted;
            attempted.reader_affine_attempts = 1;
            EXPECT_EQ(work, attempted);
        }
    }
}

// The last argument chooses the route: 1 lets the reader take aligned runs through the tree, 0
// reads each table cell by itself. Both get the same segment but separate counters, so the two can
// be set against each other.
TEST(AffineReader, TreeBlocksAndPlainCellsAgree) {
    const AffineFixture f;
    // Level 0, frame 1 alone, swept half a cycle per block in both directions.
    const ReaderEntry entry{f.tables.view(0, 1), f.tables.record(0, 1), {1.0, 1.0}};
    const std::uint64_t n = entry.view->size();
    for (const double increment : {0.5, -0.5}) {
        const AffinePhase phase{{0.37, 0.37}, increment, 1.0, 0.0, 0.0};
        const auto segment = affine_cell_segment(phase, 5);
        ASSERT_TRUE(segment);
        PhaseMixtureWork blocks_work, plain_work;
        const auto blocks = reader_cell_moments({&entry, 1}, *segment, 5, 0, blocks_work, 1);
        const auto plain = reader_cell_moments({&entry, 1}, *segment, 5, 0, plain_work, 0);
        ASSERT_EQ(blocks.kind, StageOutcome<CellMomentSums>::Kind::Completed);
        ASSERT_EQ(plain.kind, StageOutcome<CellMomentSums>::Kind::Completed);
        EXPECT_GT(blocks_work.reader_moment_blocks, 0u);
        EXPECT_GE(blocks_work.reader_moment_cells, 8u * blocks_work.reader_moment_blocks);
        EXPECT_EQ(plain_work.reader_moment_blocks, 0u);
        // n / 64 table cells per block cell, plus a partial one.
        EXPECT_GE(plain_work.reader_cell_pieces, n / 64);
        // A boundary lies between neighbouring pieces, so there is one fewer than there are
        // pieces.
        EXPECT_EQ(plain_work.reader_cell_boundaries, plain_work.reader_cell_pieces - 1);
        // The tree replaces pieces and does not add or lose them, so both routes cover the same
        // number of table cells.
        EXPECT_EQ(blocks_work.reader_cell_pieces + blocks_work.reader_moment_cells, plain_work.reader_cell_pieces);
        for (std::size_t j = 0; j < kCellMoments; ++j) {
            // Both enclose the same moments, so they overlap.
            EXPECT_LE(blocks.value[j].lower, plain.value[j].upper) << increment << " " << j;
            EXPECT_LE(plain.value[j].lower, blocks.value[j].upper) << increment << " " << j;
            EXPECT_LT(blocks.value[j].upper - blocks.value[j].lower, 1e-9);
        }
    }
}

}  // namespace
}  // namespace orrin::synth
