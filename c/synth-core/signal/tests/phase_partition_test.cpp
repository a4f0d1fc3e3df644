// The panel route of the phase integrator: the cell Taylor lanes of the
// polynomial reader, the reader itself, Taylor completion and the partition
// of a cell into panels.
#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/phase_reconstruction/integration/integrator.hpp"
#include "orrin/synth/phase_reconstruction/panel/completion.hpp"
#include "orrin/synth/phase_reconstruction/panel/partition.hpp"
#include "orrin/synth/phase_reconstruction/panel/reader_hull.hpp"
#include "orrin/synth/phase_reconstruction/panel/reader_polynomial.hpp"
#include "orrin/synth/phase_reconstruction/solve/cell_taylor.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/source.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/render_digest.hpp"
#include "phase_fixtures.hpp"
#include "phase_mixture_fixture.hpp"
#include "phase_reference.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
constexpr double kPhasePartitionNaN = std::numeric_limits<double>::quiet_NaN();
using V = std::vector<double>;

long double poly(const std::vector<double>& c, long double x) {
    long double v = 0;
    // Horner's rule from the highest coefficient down. Testing k before the decrement keeps the
    // unsigned index from wrapping, and an empty list gives 0.
    for (std::size_t k = c.size(); k-- > 0;) v = v * x + c[k];
    return v;
}

// Centred block time of local time t in cell c.
long double block_time(std::uint64_t c, long double t) { return (static_cast<long double>(c) + t) / 32 - 0.5L; }

void expect_encloses(const std::array<Enclosure, 8>& lanes, const std::array<long double, 8>& exact, const char* what) {
    for (std::size_t j = 0; j < 8; ++j) {
        // The long-double reference is good to about 1e-18 here.
        EXPECT_LE(static_cast<long double>(lanes[j].lower), exact[j] + 1e-18L) << what << " lane " << j;
        EXPECT_GE(static_cast<long double>(lanes[j].upper), exact[j] - 1e-18L) << what << " lane " << j;
    }
}

// One component weighted by an affine image of the position channel and a
// constant level weight.
constexpr std::array<AmplitudeFactor, 2> kFactors{AmplitudeFactor{{0.5, 0.5}, {0.25, 0.25}, 1},
                                                  AmplitudeFactor{{0.0, 0.0}, {1.0, 1.0}, 2}};

TEST(CellTaylor, FloorModAndPlanRefusals) {
    struct Case {
        std::int64_t a;
        std::uint64_t n;
        std::uint64_t r;
    };
    // The remainder lies in [0, n) for negative numbers too, where the built-in operator would
    // give -1 for -1 mod 8. The smallest 64-bit integer is included because it cannot be negated:
    // -2^63 mod 3 is 1.
    for (const Case& c : std::vector<Case>{{5, 8, 5},
                                           {-1, 8, 7},
                                           {-8, 8, 0},
                                           {-9, 8, 7},
                                           {std::numeric_limits<std::int64_t>::min(), 8, 0},
                                           {std::numeric_limits<std::int64_t>::min(), 3, 1}}) {
        EXPECT_EQ(floor_mod(c.a, c.n), c.r) << c.a << " mod " << c.n;
    }
    const Channels ch({V{0.3, 0.05}, V{0.5}, {440.0}, {0.3}}, 0);
    const auto cell = build_cell_controls(ch.set, 5, bernstein_panel_weights(0.25, 0.75), 0.25, 0.75);
    ASSERT_TRUE(cell);
    const std::array<double, 8> p{1.0};
    EXPECT_TRUE(plan_cell_taylor(*cell, p, 64, 18, kFactors));
    // The table size must be a power of two, which rules out both 12 and 0.
    EXPECT_FALSE(plan_cell_taylor(*cell, p, 12, 18, kFactors)) << "not a power of two";
    EXPECT_FALSE(plan_cell_taylor(*cell, p, 0, 18, kFactors));
    std::array<AmplitudeFactor, 2> bad = kFactors;
    bad[0].scale = {kPhasePartitionNaN, kPhasePartitionNaN};
    EXPECT_FALSE(plan_cell_taylor(*cell, p, 64, 18, bad));
    // Near the middle of the panel 64 times the phase is about 18.15. Against table cell 18 the
    // local position is 0.15, but against cell 0 it is 18.15 and is clamped to 1.
    const auto plan = plan_cell_taylor(*cell, p, 64, 0, kFactors);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->local_midpoint, (RoundedInterval{1.0, 1.0})) << "clamped into the table cell";
}

TEST(CellTaylor, LanesEncloseTheComposedIntegral) {
    const std::vector<double> phase{0.3, 0.05, 0.01};
    const std::vector<double> amplitude{0.5, 0.25};
    const std::vector<double> position{0.3, 0.4};
    // Over cell 5 the table position 64 * phase runs from about 18.18 to 18.26, so one polynomial,
    // that of table cell 18, serves the whole cell. Changing the phase coefficients may require
    // another index in the plan and in the integrand.
    const std::array<double, 8> table{0.3, -0.2, 0.5, 0.1, -0.4, 0.2, 0.05, -0.1};
    const std::uint64_t c = 5;
    for (const std::uint8_t mode : {0, 1}) {
        const Channels ch({phase, amplitude, {440.0}, position}, mode);
        for (const auto& [b, e] : std::vector<std::pair<double, double>>{{0.25, 0.75}, {0.0, 1.0}}) {
            const auto cell = build_cell_controls(ch.set, c, bernstein_panel_weights(b, e), b, e);
            ASSERT_TRUE(cell);
            CompositionWorkspace workspace;
            const auto basis = build_reader_basis(*cell, workspace);
            ASSERT_TRUE(basis);
            const auto plan = plan_cell_taylor(*cell, table, 64, 18, kFactors);
            ASSERT_TRUE(plan);
            dsp::RadiusPowerCache powers;
            // The power cache is optional: this call shares one across the solve, while the
            // refused call below passes null.
            const CellTaylorLanes lanes = solve_cell_taylor_lanes(*cell, *plan, *basis, &powers);
            ASSERT_TRUE(lanes.present) << int(mode) << " " << b;
            EXPECT_LE(lanes.radius_evaluations, 5u);
            // The reference multiplies the amplitude, the affine weight 0.25 + 0.5 * position and
            // the table polynomial directly, so it shares no step with the Taylor solution.
            const auto exact = reference::lane_integrals(
                [&](long double t) {
                    const long double tt = block_time(c, t);
                    const long double x = 64 * poly(phase, tt) - 18;
                    const std::vector<double> p(table.begin(), table.end());
                    return poly(amplitude, tt) * (0.25L + 0.5L * poly(position, tt)) * poly(p, x);
                },
                b, e);
            expect_encloses(lanes.lanes, exact, "cell taylor");
            // Without a width limit, lanes that are far too wide would pass the enclosure check as
            // well.
            for (const Enclosure& l : lanes.lanes) EXPECT_LT(l.upper - l.lower, 1e-12);

            // Another cell's plan or basis is refused before any radius is evaluated.
            const auto other = build_cell_controls(ch.set, c + 1, bernstein_panel_weights(b, e), b, e);
            ASSERT_TRUE(other);
            const CellTaylorLanes refused = solve_cell_taylor_lanes(*other, *plan, *basis, nullptr);
            EXPECT_FALSE(refused.present);
            EXPECT_EQ(refused.radius_evaluations, 0u);
        }
    }
}

// A two-level, two-frame geometry at 48 kHz without frame data.
MixtureGeometry small_geometry(double reader_error) {
    MixtureTemplate t;
    t.highest_harmonics = {3, 1};
    t.crossfade_error_factors = {0.5, 0.5};
    t.frame_count = 2;
    t.amplitude_scale = 2.0;
    t.slope_bound = 40.0;
    t.frame_interpolation_factor = 1.0;
    t.base_error = 1e-12;
    t.reader_error = reader_error;
    // Binding goes in two steps, first the sample rate and then the geometry, and each step takes
    // over the result of the one before.
    auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(t)), 48000.0);
    EXPECT_TRUE(binding);
    auto g = bind_rate_geometry(std::move(*binding), std::nullopt);
    EXPECT_TRUE(g);
    return std::move(*g);
}

MixtureClassification single_term(const MixtureGeometry& g) {
    MixtureClassification m;
    m.count = 1;
    // The classification keeps a pointer to the geometry, so the caller's geometry has to outlive
    // it.
    m.geometry = &g;
    // Both factors have scale 0 and shift 1, so the term's weight is 1 whatever the channels hold.
    m.terms[0] = MixtureTerm{0, 0, {{0.0, 0.0}, {1.0, 1.0}, 0}, {{0.0, 0.0}, {1.0, 1.0}, 1}};
    return m;
}

TEST(PolynomialReader, NeedsThePhaseStrictlyInsideOneTableCell) {
    const MixtureGeometry g = small_geometry(0.5);
    // Eight table cells with distinct constants, and a view of twelve.
    std::vector<dsp::TablePiece> pieces(12);
    // The constants 1, 2, 3 and so on make the lanes show which table cell was read.
    for (std::size_t k = 0; k < pieces.size(); ++k) pieces[k].c = {1.0 + static_cast<double>(k), 0.5};
    const std::array<ReaderView, 4> eight{ReaderView{{pieces.data(), 8}}, {}, {}, {}};
    const std::array<ReaderView, 4> twelve{ReaderView{{pieces.data(), 12}}, {}, {}, {}};
    const MixtureClassification mix = single_term(g);
    LaneValues wide{};
    // An allowance of 1.0 is far above these lanes' radii, so a refusal below comes from the phase
    // or the table and not from accuracy.
    wide.fill(1.0);

    struct Case {
        const char* what;
        RoundedInterval phase;
        const std::array<ReaderView, 4>* views;
        std::int64_t j;  // the table cell read, or -100 when declined
    };
    // With eight table cells the phase is scaled by 8: [0.26, 0.27] becomes [2.08, 2.16], inside
    // cell 2, while 0.25 lands on the edge at 2 and 0.4 reaches 3.2. The negative phase becomes
    // [-2.4, -2.32], which is cell -3 and reads entry 5.
    const std::vector<Case> cases{
        {"inside cell 2", {0.26, 0.27}, &eight, 2},
        {"touches the edge of cell 2", {0.25, 0.3}, &eight, -100},
        {"spans two cells", {0.26, 0.4}, &eight, -100},
        {"twelve table cells", {0.26, 0.27}, &twelve, -100},
        {"negative phase reads cell -3 mod 8", {-0.3, -0.29}, &eight, -3},
    };
    for (const Case& k : cases) {
        Channels ch({V{0.0}, V{0.5}, {440.0}, {0.3}}, 0);
        // The phase is turned into an interval before the cell controls are built, because they
        // are derived from the channel set.
        ch.coefficients[0][0] = k.phase;
        const MixtureControls controls{&g, &ch.set, PhaseMixtureSettings::moment_source(0),
                                       MixtureSourceTables{2, 2, {}, *k.views, {}}};
        const Lanes w = bernstein_panel_weights(0.25, 0.5);
        const auto cell = build_cell_controls(ch.set, 3, w, 0.25, 0.5);
        ASSERT_TRUE(cell) << k.what;
        CompositionWorkspace workspace;
        PhaseMixtureWork work;
        // Q = 0 and A = [0, 0]: no read error, the cell Taylor radii alone.
        const PolynomialPanelInputs in{&controls, &*cell, &mix, w, wide, 0.0, {0.0, 0.0}, nullptr};
        const PanelOutcome out = read_polynomial_panel(in, workspace, work);
        // An attempt is counted even when the reader declines; the admitted count below moves on
        // completion alone.
        EXPECT_EQ(work.reader_polynomial_attempts, 1u) << k.what;
        if (k.j == -100) {
            EXPECT_EQ(out.kind, PanelOutcome::Kind::Declined) << k.what;
            EXPECT_EQ(work.reader_polynomial_admitted_panels, 0u) << k.what;
            continue;
        }
        ASSERT_EQ(out.kind, PanelOutcome::Kind::Completed) << k.what;
        EXPECT_EQ(work.reader_polynomial_component_evaluations, 1u);
        EXPECT_EQ(work.reader_polynomial_admitted_panels, 1u);
        // tau = 0: the cell Taylor lanes of table cell J mod n.
        const auto basis = build_reader_basis(*cell, workspace);
        // The coefficients come from the reduced index, but the plan gets the unreduced one: for
        // cell -3 the local position is 8 * phase + 3, which would be wrong with 5.
        const auto plan = plan_cell_taylor(*cell, pieces[floor_mod(k.j, 8)].c, 8, k.j, component_factors(mix.terms[0]));
        ASSERT_TRUE(basis && plan);
        const CellTaylorLanes direct = solve_cell_taylor_lanes(*cell, *plan, *basis, nullptr);
        ASSERT_TRUE(direct.present);
        // tau = 0 still passes each lane once through interval_add: a few ulps outward.
        for (std::size_t j = 0; j < 8; ++j) {
            // The reader's lanes must contain the direct ones, and the next two checks limit the
            // extra width to a relative 1e-15.
            EXPECT_LE(out.lanes[j].lower, direct.lanes[j].lower) << k.what;
            EXPECT_GE(out.lanes[j].upper, direct.lanes[j].upper) << k.what;
            EXPECT_LE(direct.lanes[j].lower - out.lanes[j].lower, 1e-15 * std::abs(direct.lanes[j].lower)) << k.what;
            EXPECT_LE(out.lanes[j].upper - direct.lanes[j].upper, 1e-15 * std::abs(direct.lanes[j].upper)) << k.what;
        }
        // p = k + 1 + 0.5 x, A = 0.5: lane j near 0.5 (J mod n + 1 + 0.5 x) w_j.
        const double x = 8.0 * k.phase.lower - static_cast<double>(k.j);
        const double value = 0.5 * (static_cast<double>(floor_mod(k.j, 8)) + 1.0 + 0.5 * x);
        EXPECT_NEAR(out.lanes[0].lower, value * w[0].lower, 0.01 * w[0].lower) << k.what;
    }
}

TEST(PolynomialReader, ReadErrorWidensTheLanesAndAllowancesDecide) {
    const MixtureGeometry g = small_geometry(0.5);
    std::vector<dsp::TablePiece> pieces(8);
    // Constant pieces make the composed function independent of the phase interval, so practically
    // all the width measured below comes from the read error.
    for (std::size_t k = 0; k < pieces.size(); ++k) pieces[k].c = {1.0 + static_cast<double>(k)};
    const std::array<ReaderView, 4> views{ReaderView{pieces}, {}, {}, {}};
    const MixtureClassification mix = single_term(g);
    Channels ch({V{0.0}, V{0.5}, {440.0}, {0.3}}, 0);
    ch.coefficients[0][0] = {0.26, 0.27};
    const MixtureControls controls{&g, &ch.set, PhaseMixtureSettings::moment_source(0),
                                   MixtureSourceTables{2, 2, {}, views, {}}};
    const Lanes w = bernstein_panel_weights(0.0, 1.0);
    const auto cell = build_cell_controls(ch.set, 3, w, 0.0, 1.0);
    ASSERT_TRUE(cell);
    CompositionWorkspace workspace;
    // tau = Q + |A| reader error = 0.25 + 0.5 x 0.5 = 0.5; lane j widens by tau w_j = 1/16.
    LaneValues allowances{};
    allowances.fill(0.07);
    PhaseMixtureWork work;
    const PolynomialPanelInputs in{&controls, &*cell, &mix, w, allowances, 0.25, {-0.5, 0.25}, nullptr};
    const PanelOutcome out = read_polynomial_panel(in, workspace, work);
    ASSERT_EQ(out.kind, PanelOutcome::Kind::Completed);
    // The widening of 1/16 acts on both sides, so each lane is 1/8 wide.
    for (const Enclosure& l : out.lanes) EXPECT_NEAR(l.upper - l.lower, 0.125, 1e-12);
    // The lane radius is 0.0625, so an allowance of 0.07 accepts the panel and 0.06 declines it.
    allowances.fill(0.06);
    PolynomialPanelInputs tight = in;
    tight.allowances = allowances;
    EXPECT_EQ(read_polynomial_panel(tight, workspace, work).kind, PanelOutcome::Kind::Declined);
    PolynomialPanelInputs negative = in;
    // Even the slightest negative read error is declined, since an error bound below zero has no
    // meaning.
    negative.read_error = -1e-300;
    EXPECT_EQ(read_polynomial_panel(negative, workspace, work).kind, PanelOutcome::Kind::Declined);

    // The attempt that would pass the counter's range ends the reader.
    PhaseMixtureWork full;
    full.reader_polynomial_attempts = kMax;
    // A full counter gives Failed and not Declined, and it keeps its value instead of wrapping to
    // 0.
    EXPECT_EQ(read_polynomial_panel(in, workspace, full).kind, PanelOutcome::Kind::Failed);
    EXPECT_EQ(full.reader_polynomial_attempts, kMax);
}

// Holds one panel of cell 3 with three harmonic sources and the amplitude solution of each.
// Members are initialised in the order they are declared, and later ones use earlier ones: the
// controls point to the geometry and the channel set, the cell needs c, b and e, and the cache
// needs the cell.
struct CompletionSetup {
    Channels ch{{V{0.3, 0.02, 0.004}, V{0.5, 0.1}, V{440.0}, V{0.3}}, 0};
    MixtureGeometry g = small_geometry(0.0);
    MixtureControls controls{&g, &ch.set, PhaseMixtureSettings::moment_source(0), {}};
    std::array<std::unique_ptr<Source>, 3> sources{
        std::make_unique<Source>(std::vector<dsp::HarmonicCoefficient>{{0.3, -0.1}, {0.05, 0.02}}),
        std::make_unique<Source>(std::vector<dsp::HarmonicCoefficient>{{0.2, 0.1}}),
        std::make_unique<Source>(std::vector<dsp::HarmonicCoefficient>{{0.1, 0.0}, {0.0, 0.05}, {0.02, 0.0}})};
    std::uint64_t c = 3;
    double b = 0.25, e = 0.5;
    CellControls cell = *build_cell_controls(ch.set, c, bernstein_panel_weights(b, e), b, e);
    PhaseCauchyCache cache{cell};
    std::array<AmplitudeSolution, 3> solutions{};
    LaneValues zero_radii{};
    LaneValues loose{};

    CompletionSetup() {
        static constexpr std::array<AmplitudeFactor, 2> unit{AmplitudeFactor{{0.0, 0.0}, {1.0, 1.0}, 0},
                                                             AmplitudeFactor{{0.0, 0.0}, {1.0, 1.0}, 1}};
        for (std::size_t k = 0; k < 3; ++k) {
            // All three solutions are solved on the same cell through one phase cache. Each
            // belongs to the source it was solved from, which is what the mismatched lists in the
            // tests below rely on.
            auto s = solve_amplitude(ch.set, cell, sources[k]->record, unit, 2, cache);
            EXPECT_TRUE(s);
            solutions[k] = *s;
        }
        // An allowance of 1.0 leaves accuracy out of the decision, so a test can look at the path
        // and the counters alone.
        loose.fill(1.0);
    }
    const HarmonicSource* source(std::size_t k) const { return &sources[k]->record; }

    // The lanes of the sum of the first n sources (amplitude channel times waveform).
    std::array<long double, 8> exact(std::size_t n) const {
        return reference::lane_integrals(
            [&](long double t) {
                const long double tt = block_time(c, t);
                // These literals and the amplitude's below repeat the coefficients given to the
                // channels above, so both places must be changed together.
                const long double x = poly({0.3, 0.02, 0.004}, tt);
                long double v = 0;
                for (std::size_t k = 0; k < n; ++k) v += waveform(sources[k]->coefficients, x);
                return poly({0.5, 0.1}, tt) * v;
            },
            b, e);
    }
};

TEST(Completion, WidensZeroLanesWithoutComponents) {
    CompletionSetup f;
    AnchorCache anchors = anchor_cache_new(f.ch.set);
    struct Case {
        const char* what;
        double radius;
        bool completed;
    };
    // A cell whose basis cannot be built: n = 0 still widens.
    CellControls broken = f.cell;
    // The NaN midpoint makes the basis refuse this cell, which shows whether the basis is needed
    // at all when there are no components.
    broken.midpoint = kPhasePartitionNaN;
    // Negative zero counts as zero and is accepted, while -1e-300 is refused; the test is on the
    // value and not on the sign bit.
    for (const Case& k : std::vector<Case>{{"positive", 0.5, true},
                                           {"negative zero", -0.0, true},
                                           {"negative", -1e-300, false},
                                           {"NaN", kPhasePartitionNaN, false},
                                           {"infinite", std::numeric_limits<double>::infinity(), false}}) {
        // A null cell, a good one and a broken one must give the same answer, since with no
        // components the lanes are just [-radius, radius].
        for (const CellControls* cell : std::array<const CellControls*, 3>{nullptr, &f.cell, &broken}) {
            LaneValues radii{};
            radii.fill(0.25);
            radii[3] = k.radius;
            PhaseMixtureWork work;
            const PanelOutcome out = complete_candidates(f.controls, cell, {}, {}, 0, radii, f.loose, anchors, work);
            ASSERT_EQ(out.kind == PanelOutcome::Kind::Completed, k.completed) << k.what;
            // Neither a completed widening nor a refused radius may move a counter.
            EXPECT_EQ(work, PhaseMixtureWork{}) << k.what;
            if (!k.completed) continue;
            EXPECT_LE(out.lanes[3].lower, -std::abs(k.radius)) << k.what;
            EXPECT_GE(out.lanes[3].upper, std::abs(k.radius)) << k.what;
            EXPECT_LE(out.lanes[0].lower, -0.25);
            EXPECT_GE(out.lanes[0].upper, 0.25);
        }
    }
}

TEST(Completion, OrdinaryPathCountsAndEncloses) {
    CompletionSetup f;
    CellControls broken = f.cell;
    broken.midpoint = kPhasePartitionNaN;
    struct Case {
        const char* what;
        std::array<std::size_t, 3> sources;  // index 3: a source no solution belongs to
        const CellControls* cell;
        std::uint32_t attempts, failures, refinements;
        bool completed;
    };
    // The solutions stay in the order 0, 1, 2, so a list that names another source at some place
    // is refused there. The refinement count rises by the components not reached: a refusal at the
    // second of three gives 3 - 2 = 1, at the last 0, and at the basis 3 - 1 = 2.
    const std::vector<Case> cases{
        {"all three complete", {0, 1, 2}, &f.cell, 3, 0, 0, true},
        {"component 2 of 3 refused", {0, 0, 2}, &f.cell, 2, 1, 1, false},
        {"last component refused", {0, 1, 0}, &f.cell, 3, 1, 0, false},
        {"basis refused", {0, 1, 2}, &broken, 1, 1, 2, false},
    };
    for (const Case& k : cases) {
        AnchorCache anchors = anchor_cache_new(f.ch.set);
        // Clearing the flag takes the anchored path out, so the counters below describe the
        // ordinary path alone.
        anchors.anchor_flag = 0;
        const std::array<const HarmonicSource*, 3> list{f.source(k.sources[0]), f.source(k.sources[1]),
                                                        f.source(k.sources[2])};
        PhaseMixtureWork work;
        // Starting from 10 shows that the refinements are added to the caller's count and do not
        // replace it.
        work.taylor_preflight_refinements = 10;
        const PanelOutcome out =
            complete_candidates(f.controls, k.cell, f.solutions, list, 3, f.zero_radii, f.loose, anchors, work);
        EXPECT_EQ(out.kind == PanelOutcome::Kind::Completed, k.completed) << k.what;
        EXPECT_EQ(work.taylor_completion_attempts, k.attempts) << k.what;
        EXPECT_EQ(work.taylor_completion_failures, k.failures) << k.what;
        EXPECT_EQ(work.taylor_preflight_refinements, 10 + k.refinements) << k.what;
        EXPECT_EQ(work.derivative_anchor_builds + work.derivative_anchor_fallbacks, 0u) << k.what;
        if (k.completed) {
            expect_encloses(out.lanes, f.exact(3), k.what);
            for (const Enclosure& l : out.lanes) EXPECT_LT(l.upper - l.lower, 1e-12) << k.what;
        }
    }
}

TEST(Completion, AnchorPathCountsFallsBackAndSpendsItsBudget) {
    CompletionSetup f;
    AnchorCache anchors = anchor_cache_new(f.ch.set);
    ASSERT_EQ(anchors.anchor_flag, 1u);
    const std::array<const HarmonicSource*, 2> pair{f.source(0), f.source(1)};
    PhaseMixtureWork work;
    PanelOutcome out =
        complete_candidates(f.controls, &f.cell, f.solutions, pair, 2, f.zero_radii, f.loose, anchors, work);
    ASSERT_EQ(out.kind, PanelOutcome::Kind::Completed);
    expect_encloses(out.lanes, f.exact(2), "anchored");
    // The whole record is compared, so a counter moved by mistake shows up too. Each of the two
    // components has one build, one shift and one attempt of each kind.
    PhaseMixtureWork expected;
    expected.derivative_anchor_builds = 2;
    expected.derivative_anchor_shifts = 2;
    expected.derivative_anchor_completion_attempts = 2;
    expected.taylor_completion_attempts = 2;
    EXPECT_EQ(work, expected);

    // Anchored sources are not built again; a new source rebuilds every slot.
    out = complete_candidates(f.controls, &f.cell, f.solutions, pair, 2, f.zero_radii, f.loose, anchors, work);
    // The second call finds both sources anchored and builds nothing, so the count stays at 2.
    EXPECT_EQ(work.derivative_anchor_builds, 2u);
    const std::array<const HarmonicSource*, 2> other{f.source(0), f.source(2)};
    const std::array<AmplitudeSolution, 2> other_solutions{f.solutions[0], f.solutions[2]};
    out = complete_candidates(f.controls, &f.cell, other_solutions, other, 2, f.zero_radii, f.loose, anchors, work);
    // Source 0 was already anchored, yet the new pair costs two builds, 2 + 2 = 4, because a
    // missing source makes the cache start over.
    EXPECT_EQ(work.derivative_anchor_builds, 4u);
    EXPECT_EQ(anchors.anchors.slots[2].identity, nullptr);

    // Lanes that miss a tolerance fall back; the ordinary path still completes.
    const LaneValues none{};
    work = {};
    out = complete_candidates(f.controls, &f.cell, f.solutions, pair, 2, f.zero_radii, none, anchors, work);
    // The allowances decide whether the anchored lanes are good enough; the ordinary path
    // completes with the same zero allowances.
    EXPECT_EQ(out.kind, PanelOutcome::Kind::Completed);
    EXPECT_EQ(work.derivative_anchor_fallbacks, 1u);
    EXPECT_EQ(work.taylor_completion_attempts, 2u);

    // A fallback with its counter at the maximum spends the budget.
    work = {};
    work.derivative_anchor_fallbacks = kMax;
    // One below the maximum, so that counting the two components as refinements must stop at the
    // maximum and not wrap.
    work.taylor_preflight_refinements = kMax - 1;
    out = complete_candidates(f.controls, &f.cell, f.solutions, pair, 2, f.zero_radii, none, anchors, work);
    ASSERT_EQ(out.kind, PanelOutcome::Kind::Failed);
    EXPECT_EQ(out.failure, PhaseMixtureFailure::WorkBudgetExceeded);
    EXPECT_EQ(work.derivative_anchor_fallbacks, kMax);
    EXPECT_EQ(work.taylor_preflight_refinements, kMax);
    // The failure comes before the ordinary path starts, so no component is attempted.
    EXPECT_EQ(work.taylor_completion_attempts, 0u);

    // Nothing is allocated once the workspace exists.
    work = {};
    // The earlier calls in this test have already made the cache create its workspace, so the
    // guard sees just the steady state.
    orrin::testing::AllocationGuard guard;
    out = complete_candidates(f.controls, &f.cell, f.solutions, pair, 2, f.zero_radii, f.loose, anchors, work);
    EXPECT_EQ(out.kind, PanelOutcome::Kind::Completed);
}

TEST(PartitionPanel, ModulatedMixtureMeetsTheTargetAndEnclosesTheReference) {
    struct Case {
        std::uint8_t mode;
        double target;
        double speed;
    };
    // Each case changes one thing against the first: the mode, a target about a thousand times
    // tighter, or a modulation speed of 2.
    for (const Case& k : std::vector<Case>{{0, 3.75e-7, 0.0}, {1, 3.75e-7, 0.0}, {0, 4e-10, 0.0}, {1, 3.75e-7, 2.0}}) {
        const PartitionFixture f(k.mode, 0.5, k.speed);
        PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(k.mode);
        settings.accuracy_target = k.target;
        const MixtureControls controls = f.controls(settings);
        PhaseMixtureWork work;
        // The guard sits in an optional so that it can end right after the call. The checks below
        // build messages and may allocate.
        std::optional<orrin::testing::AllocationGuard> guard;
        guard.emplace();
        const auto moments = integrate_cells(controls, f.trajectory, work);
        guard.reset();
        ASSERT_TRUE(moments) << moments.error().message();
        std::uint32_t panels = 0;
        for (std::uint64_t c = 0; c < kBlockCells; ++c) {
            const CellMoments& row = moments->cells[c];
            panels += row.panels;
            // The target holds for each lane of each cell on its own, not for the sum over the
            // block.
            for (const double r : row.radii) EXPECT_LE(r, settings.accuracy_target) << c;
            const auto exact = reference::lane_integrals(
                [&](long double t) { return f.integrand((static_cast<long double>(c) + t) / 32); }, 0.0L, 1.0L);
            expect_encloses(row.enclosures, exact, "partition");
        }
        // The number of panels is kept in three places, per cell, in the moments and in the work
        // record, and all three must agree.
        EXPECT_EQ(panels, work.candidate_panels);
        EXPECT_EQ(moments->candidate_panels, work.candidate_panels);
        EXPECT_GT(work.stable_panels, 0u);
        // Each candidate panel is classed either as stable or as boundary, so the two counts add
        // up to the candidates.
        EXPECT_EQ(work.stable_panels + work.boundary_panels, work.candidate_panels);
        EXPECT_EQ(work.zero_components, 0u);
    }
}

TEST(PartitionPanel, MidpointMustBeStrictlyInside) {
    // A midpoint is of use when it differs from both ends. Between neighbouring doubles, or
    // between 0 and the smallest positive one, there is none, and the empty result stops a split
    // that would make no progress.
    EXPECT_EQ(panel_midpoint(0.0, 1.0), 0.5);
    EXPECT_EQ(panel_midpoint(0.0, 5e-324), std::nullopt);
    EXPECT_EQ(panel_midpoint(0.5, std::nextafter(0.5, 1.0)), std::nullopt);
    EXPECT_EQ(panel_midpoint(std::nextafter(1.0, 0.0), 1.0), std::nullopt);
}

TEST(PartitionPanel, ZeroSourcesAreSkippedWithoutAttempts) {
    PartitionFixture f;
    // A zero in the first bound marks a source as silent, so its components are skipped before an
    // attempt is counted.
    for (HarmonicSource& r : f.records) r.bounds[0] = 0.0;
    PhaseMixtureWork work;
    const auto moments = integrate_cells(f.controls(PhaseMixtureSettings::moment_source(0)), f.trajectory, work);
    ASSERT_TRUE(moments) << moments.error().message();
    // The block has 32 cells with four components each, which gives 128 skipped components. With
    // nothing left to resolve, one panel per cell is enough.
    EXPECT_EQ(work.zero_components, 32u * 4u);
    EXPECT_EQ(work.component_attempts, 0u);
    EXPECT_EQ(work.candidate_panels, 32u);
    for (const CellMoments& row : moments->cells) {
        EXPECT_EQ(row.panels, 1u);
        for (const Enclosure& e : row.enclosures) EXPECT_TRUE(e.lower <= 0.0 && 0.0 <= e.upper);
    }
}

// The largest lane radius of the direct enclosure of panel [b, e] of cell 0.
double hull_radius(const PartitionFixture& f, double b, double e) {
    // Repeats the direct enclosure of a boundary panel: hull of the controls, template read over
    // that hull, product with the amplitude, then the weight of each lane. The failure test
    // derives its accuracy target from this radius, so the steps have to match those of the
    // partition.
    const auto hull = reader_hull(f.trajectory, 0, b, e);
    const auto read = read_template_enclosure(*f.geometry, hull->phase, hull->position, hull->frequency, 48000.0);
    EXPECT_TRUE(read);
    const Enclosure v = dsp::interval_mul(*read, hull->amplitude);
    const Lanes w = bernstein_panel_weights(b, e);
    double r = 0.0;
    for (const Enclosure& x : w) r = std::max(r, midpoint_radius(dsp::interval_mul(v, x)).radius);
    return r;
}

TEST(PartitionPanel, FailuresReportTheirKindCellAndPanel) {
    PartitionFixture f;
    const PhaseMixtureSettings base = PhaseMixtureSettings::moment_source(0);
    // Boundary admission: [0, 1] too wide, [0, 0.5] fits the per-panel limit.
    const double full = hull_radius(f, 0.0, 1.0);
    const double half = hull_radius(f, 0.0, 0.5);
    ASSERT_LT(half, full);
    // A quarter of this target is the mean of the two radii, and with one boundary panel allowed
    // the per-panel limit equals that share. If the radii were 1 and 3, the target would be 8 and
    // the limit 2: the half panel fits and the full one does not.
    const double fits_half = 4.0 * (0.5 * half + 0.5 * full);  // t_b between the two at fraction 0.25, limit 1

    struct Case {
        const char* what;
        double accuracy, fraction;
        std::uint32_t panel_limit, component_limit, boundary_limit, depth_limit;
        Enclosure frequency_error;
        PhaseMixtureFailure kind;
        double b, e;
        std::uint32_t candidates;
    };
    const Enclosure exact{0.0, 0.0};
    const Enclosure nan{kPhasePartitionNaN, kPhasePartitionNaN};
    // In the NaN case the panels [0, 1], [0, 0.5] and [0, 0.25] are tried in turn, which reaches
    // depth 2 with three candidates. In the last case [0, 1] is too wide, [0, 0.5] takes the
    // single admission, and [0.5, 1] finds none left at depth 1.
    const std::vector<Case> cases{
        {"fraction 0", base.accuracy_target, 0.0, 16384, 81920, 64, 32, exact, PhaseMixtureFailure::AccuracyNotMet, 0.0,
         1.0, 0},
        {"fraction 1", base.accuracy_target, 1.0, 16384, 81920, 64, 32, exact, PhaseMixtureFailure::AccuracyNotMet, 0.0,
         1.0, 0},
        {"no boundary panels", base.accuracy_target, 0.25, 16384, 81920, 0, 32, exact,
         PhaseMixtureFailure::AccuracyNotMet, 0.0, 1.0, 0},
        {"no panels", base.accuracy_target, 0.25, 0, 81920, 64, 32, exact, PhaseMixtureFailure::WorkBudgetExceeded, 0.0,
         1.0, 0},
        {"two component attempts", base.accuracy_target, 0.25, 16384, 2, 64, 32, exact,
         PhaseMixtureFailure::ComponentBudgetExceeded, 0.0, 1.0, 1},
        {"NaN frequency error: boundary panels to the depth limit", base.accuracy_target, 0.25, 16384, 81920, 64, 2,
         nan, PhaseMixtureFailure::DepthLimit, 0.0, 0.25, 3},
        {"admissions used up at the depth limit", fits_half, 0.25, 16384, 81920, 1, 1, nan,
         PhaseMixtureFailure::BoundaryBudgetExceeded, 0.5, 1.0, 3},
    };
    for (const Case& k : cases) {
        PhaseMixtureSettings s = base;
        s.accuracy_target = k.accuracy;
        s.boundary_fraction = k.fraction;
        s.panel_limit = k.panel_limit;
        s.component_limit = k.component_limit;
        s.boundary_panel_limit = k.boundary_limit;
        s.depth_limit = k.depth_limit;
        // The error channel belongs to the shared fixture, so each case sets it anew, the exact
        // cases included.
        f.channels.errors[2] = k.frequency_error;
        PhaseMixtureWork work;
        const auto r = integrate_cells(f.controls(s), f.trajectory, work);
        ASSERT_FALSE(r) << k.what;
        const PhaseMixtureIntegrationError& e = r.error();
        EXPECT_EQ(e.kind(), k.kind) << k.what << ": " << e.message();
        EXPECT_EQ(e.interval_index, 0u) << k.what;
        EXPECT_EQ(e.begin, k.b) << k.what;
        EXPECT_EQ(e.end, k.e) << k.what;
        // The error carries a copy of the work done up to the failure, equal to the caller's
        // record.
        EXPECT_EQ(e.work, work) << k.what;
        EXPECT_EQ(work.candidate_panels, k.candidates) << k.what;
        // A NaN in the frequency error spoils the stable route for each panel, so all candidates
        // have to be counted as boundary panels.
        if (std::isnan(k.frequency_error.upper)) {
            EXPECT_EQ(work.boundary_panels, work.candidate_panels) << k.what;
            EXPECT_EQ(work.stable_panels, 0u) << k.what;
        }
    }
    // The refused third component counts the two prepared before it as refinements.
    f.channels.errors[2] = exact;
    PhaseMixtureSettings s = base;
    s.component_limit = 2;
    PhaseMixtureWork work;
    ASSERT_FALSE(integrate_cells(f.controls(s), f.trajectory, work));
    // The limit of 2 admits two attempts; the third component is refused before it is counted.
    EXPECT_EQ(work.component_attempts, 2u);
    EXPECT_EQ(work.taylor_preflight_refinements, 2u);
}

TEST(PhaseIntegrator, PreparesValidatesAndRunsTheCellLoop) {
    PartitionFixture f(0, 0.5, 2.0);
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(0);
    const MixtureContext context{&*f.geometry, f.controls(settings).tables, settings};
    PhaseMixtureWork work;
    // The stale count proves that the record is set afresh on entry. Adding to it would break the
    // comparison with the direct run below.
    work.candidate_panels = 99;  // overwritten
    std::optional<orrin::testing::AllocationGuard> guard;
    guard.emplace();
    const auto moments = integrate_phase_mixture(context, f.trajectory, work);
    guard.reset();
    ASSERT_TRUE(moments) << moments.error().message();
    // The same rows as the cell loop over the fixture's own (unseeded) channels.
    PhaseMixtureWork direct;
    const auto expected = integrate_cells(f.controls(settings), f.trajectory, direct);
    ASSERT_TRUE(expected);
    // Besides the enclosures, the amount of work must agree, so preparing the channels may not
    // change the way the cells are split.
    EXPECT_EQ(work, direct);
    for (std::size_t c = 0; c < kBlockCells; ++c)
        EXPECT_EQ(moments->cells[c].enclosures, expected->cells[c].enclosures);

    struct Case {
        const char* what;
        PhaseTrajectory trajectory;
        double bound;
        PhaseMixtureSettings settings;
        PhaseMixtureFailure kind;
    };
    PhaseTrajectory nan_knot = f.trajectory;
    // A single NaN in one control of one knot is enough to refuse the whole trajectory, before any
    // cell is looked at.
    nan_knot.knots[4].position = kPhasePartitionNaN;
    PhaseMixtureSettings no_panels = settings;
    no_panels.panel_limit = 0;
    PhaseMixtureSettings no_boundary = settings;
    no_boundary.boundary_fraction = 0.0;
    for (const Case& k : std::vector<Case>{
             {"non-finite knot", nan_knot, 1.0, settings, PhaseMixtureFailure::InvalidTrajectory},
             {"negative source bound", f.trajectory, -1e-300, settings, PhaseMixtureFailure::InvalidTrajectory},
             {"no panels", f.trajectory, 1.0, no_panels, PhaseMixtureFailure::WorkBudgetExceeded},
             {"no boundary share", f.trajectory, 1.0, no_boundary, PhaseMixtureFailure::AccuracyNotMet}}) {
        const double saved = f.records[0].bounds[7];
        // The bound of the case matters when it is negative; the value 1.0 in the other cases just
        // keeps the source as it is.
        f.records[0].bounds[7] = k.bound < 0.0 ? k.bound : saved;
        const MixtureContext c{&*f.geometry, f.controls(k.settings).tables, k.settings};
        PhaseMixtureWork w;
        w.stable_panels = 5;
        const auto r = integrate_phase_mixture(c, k.trajectory, w);
        // Restored before the assertion, which may leave the test, and before the next case reads
        // the shared sources.
        f.records[0].bounds[7] = saved;
        ASSERT_FALSE(r) << k.what;
        EXPECT_EQ(r.error().kind(), k.kind) << k.what;
        EXPECT_EQ(r.error().interval_index, 0u) << k.what;
        EXPECT_EQ(r.error().begin, 0.0) << k.what;
        EXPECT_EQ(r.error().end, 1.0) << k.what;
        // Each fails before any counter moves; the error carries the caller's record.
        EXPECT_EQ(r.error().work, PhaseMixtureWork{}) << k.what;
        // The caller's record started with five stable panels, so equality with the empty record
        // in the error shows that it was cleared even on failure.
        EXPECT_EQ(r.error().work, w) << k.what;
    }
}

// Compares the decimator states byte by byte, so that even a zero of the other sign counts as a
// change, and the histories with their own operators. The work record is left out on purpose,
// because a failing step still updates it.
bool same_state(const MomentSourceState& a, const MomentSourceState& b) {
    return std::memcmp(&a.point, &b.point, sizeof(a.point)) == 0 &&
           std::memcmp(&a.bound, &b.bound, sizeof(a.bound)) == 0 && a.points == b.points && a.bounds == b.bounds &&
           a.alignment == b.alignment;
}

TEST(MomentSource, StepsEncloseTheirOutputsAndFailWithoutChangingState) {
    const PartitionFixture f;
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(0);
    const MixtureContext context{&*f.geometry, f.controls(settings).tables, settings};
    const PrefilterLaw prefilter = PrefilterLaw::create();
    const DecimatorLaw decimator = build_decimator_law();
    auto state = std::make_unique<MomentSourceState>();
    // The alignment history is an optional. It is engaged with an empty history before the first
    // step, as in the other tests of this group.
    state->alignment.emplace();
    // Every bit of the outputs and work records, pinned.
    std::uint64_t digest = 14695981039346656037ull;
    for (std::size_t n = 0; n < 12; ++n) {
        const PhaseTrajectory t = f.trajectory_at(n);
        std::optional<orrin::testing::AllocationGuard> guard;
        guard.emplace();
        const auto out = moment_source_step(*state, context, prefilter, decimator, t);
        guard.reset();
        ASSERT_TRUE(out) << n << ": " << out.error().message();
        EXPECT_LE(out->enclosure.lower, out->value) << n;
        EXPECT_GE(out->enclosure.upper, out->value) << n;
        EXPECT_LT(out->enclosure.upper - out->enclosure.lower, 1e-3) << n;
        const std::array<double, 3> bits{out->value, out->enclosure.lower, out->enclosure.upper};
        // The text of the work record is built after the guard has ended, since a string of this
        // size allocates.
        const std::string work = state->work.debug();
        const auto* b = reinterpret_cast<const std::uint8_t*>(bits.data());
        const auto* w = reinterpret_cast<const std::uint8_t*>(work.data());
        // The digest of the three output numbers seeds that of the work text, and the result seeds
        // the next step. One changed bit or a swapped step therefore changes the final value.
        digest = orrin::testing::digest({w, work.size()}, orrin::testing::digest({b, sizeof(bits)}, digest));
    }
    EXPECT_EQ(digest, 0xa1ef19dfdb156f6full) << std::hex << "0x" << digest;
    // Rules out that the steps succeed without carrying any history forward.
    EXPECT_NE(state->alignment, AlignmentHistory{});

    // A failing integration or arithmetic check leaves every history and state as it was.
    const auto before = std::make_unique<MomentSourceState>(*state);
    PhaseTrajectory broken = f.trajectory_at(12);
    // The NaN is caught when the trajectory is validated, so the error is of the integration kind
    // and names an invalid trajectory.
    broken.knots[3].amplitude = kPhasePartitionNaN;
    auto failed = moment_source_step(*state, context, prefilter, decimator, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, MomentSourceErrorKind::Integration);
    EXPECT_EQ(failed.error().integration.kind(), PhaseMixtureFailure::InvalidTrajectory);
    EXPECT_TRUE(same_state(*state, *before));

    const unsigned saved = _mm_getcsr();
    // Sets the flush-to-zero bit of the SSE control register, under which subnormal results become
    // 0. The step has to notice the changed arithmetic and refuse.
    _mm_setcsr(saved | 0x8000u);  // flush-to-zero
    failed = moment_source_step(*state, context, prefilter, decimator, f.trajectory_at(12));
    // Restored right after the call, so that neither the checks nor the following tests run with
    // flush-to-zero.
    _mm_setcsr(saved);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, MomentSourceErrorKind::UnsupportedArithmetic);
    EXPECT_TRUE(same_state(*state, *before));

    state->reset();
    EXPECT_EQ(state->points, PointHistory{});
    EXPECT_EQ(state->alignment, AlignmentHistory{});
}

// One number broken in what a stage hands on; the fault stages below run the
// real stage and then break it. `Halfband3Value` and `Halfband3Bound` make
// the decimator refuse after it advanced, as a cascade stage would.
struct Breakage {
    // The order matters: the hostile-value test walks from MomentValue to OutputUpper by number.
    // The two Halfband3 entries stand behind that range because they stand for a refusal and put
    // no value anywhere.
    enum class At : std::uint8_t {
        None,
        MomentValue,  // integrator row `index`, moment 3
        MomentLower,
        MomentUpper,
        FilteredValue,  // prefilter output lane `index`
        FilteredLower,
        FilteredUpper,
        AlignedValue,  // aligned lane `index`
        AlignedLower,
        AlignedUpper,
        OutputValue,
        OutputLower,
        OutputUpper,
        Halfband3Value,
        Halfband3Bound,
    };
    At at = At::None;
    std::size_t index = 0;
    double value = 0.0;
};
// The stages are passed as plain functions with fixed signatures, so the fault to apply has to
// reach them through a variable at namespace scope. FailingStepFixture::step sets it before the
// call and clears it afterwards.
Breakage breakage;  // read by the fault stages

// Writes the broken value just when this is the chosen spot, so a stage can offer all its spots in
// turn and at most one number changes.
void put(double& cell, Breakage::At at) {
    if (breakage.at == at) cell = breakage.value;
}

void put(RoundedInterval& e, Breakage::At lower, Breakage::At upper) {
    put(e.lower, lower);
    put(e.upper, upper);
}

std::expected<MixtureMoments, PhaseMixtureIntegrationError> integrate_broken(const MixtureContext& context,
                                                                             const PhaseTrajectory& trajectory,
                                                                             PhaseMixtureWork& work) noexcept {
    using At = Breakage::At;
    auto m = integrate_phase_mixture(context, trajectory, work);
    // A real failure passes through unchanged; there is a row to break only when the integration
    // succeeded. The index must be below the number of cells.
    if (m) {
        CellMoments& row = m->cells[breakage.index];
        put(row.midpoints[3], At::MomentValue);
        put(row.enclosures[3], At::MomentLower, At::MomentUpper);
    }
    return m;
}

std::expected<PrefilterOutput, PrefilterFailure> prefilter_broken(const PrefilterLaw& law, const PointHistory& points,
                                                                  DenseBlock block,
                                                                  const BoundHistory& bounds) noexcept {
    using At = Breakage::At;
    auto out = prefilter_step(law, points, block, bounds);
    if (out) {
        // Only the lanes handed to the next stage are broken. The new point and bound histories in
        // the same output stay as the real stage made them.
        put(out->values[breakage.index], At::FilteredValue);
        put(out->enclosures[breakage.index], At::FilteredLower, At::FilteredUpper);
    }
    return out;
}

std::expected<AlignedBlock, AlignmentFailure> align_broken(
    const AlignmentHistory& history, std::span<const double, kBlockCells> values,
    std::span<const RoundedInterval, kBlockCells> enclosures) noexcept {
    using At = Breakage::At;
    auto out = align_dense_block(history, values, enclosures);
    if (out) {
        // As with the prefilter, the new history keeps its real content and just the outgoing
        // lanes change.
        put(out->values[breakage.index], At::AlignedValue);
        put(out->enclosures[breakage.index], At::AlignedLower, At::AlignedUpper);
    }
    return out;
}

std::expected<DecimatorStepOutput, DecimatorStepFailure> decimate_broken(
    DecimatorState<double>& point, DecimatorState<RoundedInterval>& bound, const DecimatorLaw& law,
    const std::array<double, 32>& values, const std::array<RoundedInterval, 32>& enclosures) noexcept {
    using At = Breakage::At;
    // The real decimator runs first and advances both states in place. A refusal after that point
    // shows whether the step really puts the old states back.
    auto out = decimator_step(point, bound, law, values, enclosures);
    if (!out) return out;
    const PhaseReturnFailure halfband3{PhaseReturnStage::Halfband3, 2};
    if (breakage.at == At::Halfband3Value)
        return std::unexpected(DecimatorStepFailure{DecimatorStepPath::Value, halfband3});
    if (breakage.at == At::Halfband3Bound)
        return std::unexpected(DecimatorStepFailure{DecimatorStepPath::Bound, halfband3});
    // There is a single output, so the index of the breakage plays no part here.
    put(out->value, At::OutputValue);
    put(out->enclosure, At::OutputLower, At::OutputUpper);
    return out;
}

// The functions are given by position, in the order in which a step runs them: integration,
// prefilter, alignment, decimation.
constexpr MomentSourceStages kBrokenStages{integrate_broken, prefilter_broken, align_broken, decimate_broken};

// Twelve good steps of the fixture, then step 12 as a twin that never fails
// takes it: the state every failing step must leave, and what the state must
// become when the real stages take step 12 after the failure.
struct FailingStepFixture {
    PartitionFixture f;
    PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(0);
    MixtureContext context{&*f.geometry, f.controls(settings).tables, settings};
    PrefilterLaw prefilter = PrefilterLaw::create();
    DecimatorLaw decimator = build_decimator_law();
    std::unique_ptr<MomentSourceState> before = std::make_unique<MomentSourceState>();
    std::unique_ptr<MomentSourceState> twin;
    DecimatorStepOutput twin_out;

    FailingStepFixture() {
        before->alignment.emplace();
        // The assertion macros of the test library return from the function, which a constructor
        // does not allow, so failures here go through check.
        for (std::size_t n = 0; n < 12; ++n)
            check(moment_source_step(*before, context, prefilter, decimator, f.trajectory_at(n)).has_value(),
                  "good step");
        // The twin is copied before step 12, so that the state before the step and the state after
        // it are both at hand.
        twin = std::make_unique<MomentSourceState>(*before);
        const auto out = moment_source_step(*twin, context, prefilter, decimator, f.trajectory_at(12));
        check(out.has_value(), "twin step");
        twin_out = *out;
    }

    // Step 12 with the fault stages, under the allocation guard. When it
    // fails it must change nothing and carry the integration's record, and the
    // real stages must then take step 12 exactly as the twin did.
    std::expected<DecimatorStepOutput, MomentSourceError> step(Breakage b, const std::string& what) {
        breakage = b;
        // Each run starts from a fresh copy of the state after twelve steps, so the cases do not
        // influence each other.
        auto state = std::make_unique<MomentSourceState>(*before);
        std::optional<orrin::testing::AllocationGuard> guard;
        guard.emplace();
        const auto result =
            moment_source_step(*state, context, prefilter, decimator, f.trajectory_at(12), kBrokenStages);
        guard.reset();
        // Cleared at once, so that no later run picks up a fault left from this one.
        breakage = {};
        // The faults strike after the integration, so its work is the same as the twin's. The
        // record is kept even when the rest of the step fails.
        EXPECT_EQ(state->work, twin->work) << what;
        // A finite value such as 1e308 may pass through. The state has then moved on, and the
        // comparisons below would not apply.
        if (result) return result;
        EXPECT_TRUE(same_state(*state, *before)) << what;
        EXPECT_EQ(result.error().work, twin->work) << what;
        const auto out = moment_source_step(*state, context, prefilter, decimator, f.trajectory_at(12));
        EXPECT_TRUE(out) << what;
        if (out) {
            // Comparing the bits also tells 0.0 from -0.0, which a plain comparison would treat as
            // equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out->value), std::bit_cast<std::uint64_t>(twin_out.value)) << what;
            EXPECT_EQ(out->enclosure, twin_out.enclosure) << what;
        }
        // The retry must end in the twin's state, which shows that the failed step left nothing
        // behind that affects later samples.
        EXPECT_TRUE(same_state(*state, *twin)) << what;
        EXPECT_EQ(state->work, twin->work) << what;
        return result;
    }
};

TEST(MomentSource, EachStageFailingInTurnLeavesTheStateForTheNextStep) {
    FailingStepFixture x;
    using At = Breakage::At;
    constexpr double kPhasePartitionInf = std::numeric_limits<double>::infinity();
    struct Case {
        Breakage breakage;
        const char* message;
    };
    // A broken point value and a broken enclosure end give different messages, and the index
    // survives into the text: moment row 5 is reported as interval 5, filtered lane 9 as lane 9.
    // An infinite output value is reported as a bound error, since it is checked together with its
    // enclosure.
    for (const Case& k : std::vector<Case>{
             {{At::MomentValue, 5, kPhasePartitionNaN}, "nonfinite moment prefilter output at dense interval 5"},
             {{At::MomentUpper, 5, kPhasePartitionInf},
              "nonfinite moment source bound at Prefilter { interval_index: 5 }"},
             {{At::FilteredValue, 9, kPhasePartitionNaN}, "nonfinite phase return at Input, lane 9"},
             {{At::FilteredLower, 30, -kPhasePartitionInf},
              "nonfinite moment source bound at Return(PhaseReturnFailure { stage: Input, lane: 30 })"},
             {{At::Halfband3Value, 0, 0.0}, "nonfinite phase return at Halfband3, lane 2"},
             {{At::Halfband3Bound, 0, 0.0},
              "nonfinite moment source bound at Return(PhaseReturnFailure { stage: Halfband3, lane: 2 })"},
             {{At::OutputValue, 0, kPhasePartitionInf}, "nonfinite moment source bound at Output"},
         }) {
        const std::string what = k.message;
        const auto r = x.step(k.breakage, what);
        ASSERT_FALSE(r) << what;
        EXPECT_EQ(r.error().message(), k.message);
    }
}

// NaN, both infinities and 1e308 put into one number anywhere along the step:
// a moment value, a moment enclosure end, a lane or enclosure end of the
// prefiltered and of the aligned block, the output or an end of its enclosure.
// A non-finite number gives the one error of the stage that reads it, and the
// step commits nothing. 1e308 is finite: it fails only where the arithmetic
// overflows (then committing nothing, as `step` checks) and otherwise hands on
// a finite output.
TEST(MomentSource, HostileValuesGiveOneErrorAndCommitNothing) {
    FailingStepFixture x;
    using At = Breakage::At;
    constexpr double kPhasePartitionInf = std::numeric_limits<double>::infinity();
    const auto expected = [](At at, std::size_t i) -> std::string {
        const std::string lane = std::to_string(i);
        // A break in the filtered lanes and one in the aligned lanes give the same text, because
        // both are reported as a failure at the input of the return stage.
        switch (at) {
            case At::MomentValue: return "nonfinite moment prefilter output at dense interval " + lane;
            case At::MomentLower:
            case At::MomentUpper: return "nonfinite moment source bound at Prefilter { interval_index: " + lane + " }";
            case At::FilteredValue:
            case At::AlignedValue: return "nonfinite phase return at Input, lane " + lane;
            case At::FilteredLower:
            case At::FilteredUpper:
            case At::AlignedLower:
            case At::AlignedUpper:
                return "nonfinite moment source bound at Return(PhaseReturnFailure { stage: Input, lane: " + lane +
                       " })";
            default: return "nonfinite moment source bound at Output";
        }
    };
    // Twelve spots, three indices and four values make 144 runs. For the three output spots the
    // index changes nothing but the label.
    for (auto a = static_cast<int>(At::MomentValue); a <= static_cast<int>(At::OutputUpper); ++a) {
        const auto at = static_cast<At>(a);
        // The first, an inner and the last of the 32 cells or lanes, so a check that stops short
        // at either end is noticed.
        for (const std::size_t index : {std::size_t{0}, std::size_t{5}, std::size_t{31}}) {
            for (const double v : {kPhasePartitionNaN, kPhasePartitionInf, -kPhasePartitionInf, 1e308}) {
                const std::string what =
                    "spot " + std::to_string(a) + ", index " + std::to_string(index) + ", value " + std::to_string(v);
                const auto r = x.step({at, index, v}, what);
                // For 1e308 success and failure are both allowed. On failure the step helper has
                // already compared the state, and on success the output must still be finite.
                if (std::isfinite(v)) {
                    if (r) {
                        EXPECT_TRUE(std::isfinite(r->value) && r->enclosure.has_finite_ends()) << what;
                    }
                    continue;
                }
                ASSERT_FALSE(r) << what;
                EXPECT_EQ(r.error().message(), expected(at, index)) << what;
            }
        }
    }
}

// 64 output samples of a modulated tone whose frequency sweeps inside a
// crossfade: every output enclosure holds the point output and the output of
// the same prefilter, alignment and decimators fed with long-double moments.
TEST(MomentSource, OutputsEncloseAHighPrecisionReference) {
    PartitionFixture f;
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(0);
    const MixtureContext context{&*f.geometry, f.controls(settings).tables, settings};
    const PrefilterLaw prefilter = PrefilterLaw::create();
    const DecimatorLaw decimator = build_decimator_law();
    auto state = std::make_unique<MomentSourceState>();
    state->alignment.emplace();
    // The reference keeps its own histories and decimator states, so it runs beside the tested
    // state without touching it.
    auto reference = std::make_unique<MomentSourceState>();
    reference->alignment.emplace();
    double largest = 0.0;
    for (std::size_t n = 0; n < 64; ++n) {
        // The fixture's own trajectory is replaced, because the integrand used for the reference
        // moments below is the fixture's.
        f.trajectory = f.trajectory_at(n);
        const auto out = moment_source_step(*state, context, prefilter, decimator, f.trajectory);
        ASSERT_TRUE(out) << n << ": " << out.error().message();

        std::array<CellMoments, kBlockCells> exact{};
        for (std::size_t c = 0; c < kBlockCells; ++c) {
            const auto m = reference::lane_integrals(
                [&](long double t) { return f.integrand((static_cast<long double>(c) + t) / 32); }, 0.0L, 1.0L, 1);
            for (std::size_t j = 0; j < kCellMoments; ++j) {
                const auto v = static_cast<double>(m[j]);
                // Each reference moment enters as a point interval, so the bound path of the
                // reference adds just its own roundoff.
                exact[c].enclosures[j] = dsp::RoundedInterval::point(v);
                exact[c].midpoints[j] = v;
            }
        }
        // The prefilter returns new histories and does not change the old ones, so the reference
        // must store them itself at the end of each round. The decimator by contrast updates the
        // two states it is given.
        const auto filtered = prefilter_step(prefilter, reference->points, exact, reference->bounds);
        ASSERT_TRUE(filtered);
        const auto aligned = align_dense_block(*reference->alignment, filtered->values, filtered->enclosures);
        ASSERT_TRUE(aligned);
        const auto expected =
            decimator_step(reference->point, reference->bound, decimator, aligned->values, aligned->enclosures);
        ASSERT_TRUE(expected);
        reference->points = filtered->points;
        reference->bounds = filtered->bounds;
        *reference->alignment = aligned->history;

        EXPECT_LE(out->enclosure.lower, out->value) << n;
        EXPECT_GE(out->enclosure.upper, out->value) << n;
        // The decisive check: the enclosure from the double computation must hold the output
        // obtained from the independently integrated moments.
        EXPECT_LE(out->enclosure.lower, expected->value) << n;
        EXPECT_GE(out->enclosure.upper, expected->value) << n;
        // Keeps the enclosures useful, since very wide ones would pass the four checks above
        // without effort.
        EXPECT_LT(out->enclosure.upper - out->enclosure.lower, 1e-4) << n;
        largest = std::max(largest, std::abs(expected->value));
    }
    // The tone has come through the alignment delay and the decimators.
    EXPECT_GT(largest, 0.05);
}

}  // namespace
}  // namespace orrin::synth
