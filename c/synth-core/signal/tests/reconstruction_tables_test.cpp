// The integrator's tables of a built reconstruction: harmonic records, reader
// views and trees, and the template constants that bound them.
#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "orrin/synth/phase_reconstruction/panel/context.hpp"

namespace orrin::synth {
namespace {

// Long double keeps the reference sums finer than the double results they judge on platforms where
// the type is wider.
constexpr long double kReconstructionTablesTwoPi = 6.283185307179586476925286766559005768L;

// Frame 0 a half-amplitude sine of harmonic 1; frame 1 harmonics 1..3 with
// phases; frame 2 constant (no harmonic content).
WavetableSpec three_frames() {
    // Frames 0 and 1 start zero-filled and are written below; frame 2 is complete here.
    WavetableSpec spec{5, {std::vector<float>(256), std::vector<float>(256), std::vector<float>(256, 0.75f)}};
    for (std::size_t i = 0; i < 256; ++i) {
        const double p = 2.0 * std::numbers::pi * static_cast<double>(i) / 256.0;
        spec.frames[0][i] = static_cast<float>(0.5 * std::sin(p));
        spec.frames[1][i] =
            static_cast<float>(0.6 * std::cos(p) - 0.3 * std::sin(2.0 * p + 0.4) + 0.2 * std::cos(3.0 * p));
    }
    return spec;
}

// sum_k 2 Re(c_k e^(2 pi i k x)) and its derivative per turn.
long double series(std::span<const dsp::HarmonicCoefficient> c, long double x, bool slope = false) {
    long double v = 0;
    for (std::size_t h = 0; h < c.size(); ++h) {
        // Slot h stores harmonic h + 1, as the constant term has no slot. The factor w also
        // appears in front of the slope terms, because differentiating by turns brings down 2 pi
        // k.
        const long double w = kReconstructionTablesTwoPi * static_cast<long double>(h + 1);
        const long double a = w * x;
        v += slope ? -2 * w * (c[h].re * std::sin(a) + c[h].im * std::cos(a))
                   : 2 * (c[h].re * std::cos(a) - c[h].im * std::sin(a));
    }
    return v;
}

long double table_at(const dsp::PeriodicTable& table, long double x) {
    const long double u = x * static_cast<long double>(table.size());
    // The modulo maps x = 1 back to cell 0. With 64 cells, x = 0.25 gives u = 16, so cell 16 is
    // read at t = 0.
    const auto cell = static_cast<std::size_t>(std::floor(u)) % table.size();
    const long double t = u - std::floor(u);
    long double v = 0;
    const auto& c = table.pieces()[cell].c;
    // Horner's scheme from c[7] down to c[0]. The decrement sits in the condition because an
    // unsigned index can't go below zero to end the loop.
    for (std::size_t k = 8; k-- > 0;) v = v * t + c[k];
    return v;
}

struct Built {
    MixtureTemplate t;
    // Borrowed from t.tables, so it may be used only while t still holds them.
    const ReconstructionTables* tables = nullptr;
};

Built build(const WavetableSpec& spec) {
    auto storage = ReconstructionStorage::build(*ReconstructionStorage::plan(spec), std::nullopt);
    auto t = build_reconstruction_tables(std::move(storage));
    EXPECT_TRUE(t.has_value());
    Built b{std::move(*t)};
    // The first dereference opens the optional and the second follows the handle, so the pointer
    // refers to the shared tables and survives moving the Built out of this function.
    b.tables = &**b.t.tables;
    return b;
}

TEST(ReconstructionTables, OneRecordViewAndTreePerLevelAndFrame) {
    const Built b = build(three_frames());
    const ReconstructionTables& tables = *b.tables;
    ASSERT_EQ(tables.level_count(), 7u);
    ASSERT_EQ(tables.frame_count(), 3u);
    // Seven levels times three frames. The flat order is by level first, so level l and frame f
    // sit at l * 3 + f.
    ASSERT_EQ(tables.sources().size(), 21u);
    ASSERT_EQ(tables.views().size(), 21u);
    EXPECT_EQ(tables.factors().count(), 127u);
    const auto levels = tables.storage()->levels();
    for (std::uint64_t l = 0; l < 7; ++l) {
        for (std::uint64_t f = 0; f < 3; ++f) {
            const HarmonicSource& s = *tables.source(l, f);
            EXPECT_EQ(s.count(), levels[l].highest_harmonic);
            // The records share one factor table, sized for the 127 harmonics of level 0, and
            // lower levels use it with their smaller counts.
            EXPECT_EQ(s.factors, &tables.factors());
            EXPECT_EQ(s.zero, f == 2 ? 1 : 0) << l << " " << f;
            const std::size_t n = levels[l].tables[f].size();
            // Equal addresses show that the view reads the storage's own cells rather than a copy,
            // so the storage has to stay alive with the tables.
            EXPECT_EQ(tables.views()[l * 3 + f].cells.data(), levels[l].tables[f].pieces().data());
            const dsp::MomentTree& tree = tables.reader_record(l, f)->tree;
            EXPECT_EQ(tree.cells(), n);
            // This is the size of a full binary tree whose leaves cover eight cells each: 64 cells
            // give 8 leaves and 15 nodes, 4096 cells give 512 leaves and 1023 nodes.
            EXPECT_EQ(tree.node_count(), 2 * (n / 8) - 1);
        }
    }
    // An index one past the last level or frame yields null, not an entry of a neighbouring level.
    EXPECT_EQ(tables.source(7, 0), nullptr);
    EXPECT_EQ(tables.reader_record(0, 3), nullptr);
    // The constant frame has no content at all: a zero record with zero bounds.
    const HarmonicSource& constant = *tables.source(0, 2);
    for (double bound : constant.bounds) EXPECT_EQ(bound, 0.0);

    // The sine's record holds c_1 = -i / 4 and nothing above it.
    const HarmonicSource& sine = *tables.source(3, 0);
    EXPECT_NEAR(sine.coefficients[0].re, 0.0, 1e-7);
    // In the series, harmonic 1 contributes -2 * im * sin(a), so im = -0.25 gives back the 0.5 *
    // sin of frame 0.
    EXPECT_NEAR(sine.coefficients[0].im, -0.25, 1e-7);
    for (std::size_t k = 1; k < sine.count(); ++k)
        EXPECT_NEAR(std::hypot(sine.coefficients[k].re, sine.coefficients[k].im), 0.0, 1e-7);
}

// At random phases of every source: the table lies within the reader error of
// the series, and the series, its slope and the tables stay within the
// template's magnitude and slope bounds and the records' own bounds.
TEST(ReconstructionTables, ConstantsAndBoundsHoldAtRandomPhases) {
    const Built b = build(three_frames());
    const MixtureTemplate& t = b.t;
    for (double c : {t.amplitude_scale, t.slope_bound, t.frame_interpolation_factor, t.base_error, t.reader_error}) {
        // A NaN fails the isfinite test, so it can't slip through as it might in a bare
        // comparison.
        EXPECT_TRUE(std::isfinite(c) && c >= 0.0) << c;
    }
    // The random checks below would also pass with absurdly large bounds. These ceilings make sure
    // that the error constants are small enough to be useful.
    EXPECT_LT(t.reader_error, 1e-6);
    EXPECT_LT(t.base_error, 1e-9);
    // The fixed seed repeats the same phase sequence on each run with a given standard library, so
    // a failure can be reproduced.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    const auto levels = b.tables->storage()->levels();
    for (std::uint64_t l = 0; l < b.tables->level_count(); ++l) {
        for (std::uint64_t f = 0; f < b.tables->frame_count(); ++f) {
            const HarmonicSource& s = *b.tables->source(l, f);
            for (int i = 0; i < 200; ++i) {
                const long double x = phase(rng);
                const long double value = series(s.coefficients, x);
                const long double slope = series(s.coefficients, x, true);
                EXPECT_LE(std::fabs(table_at(levels[l].tables[f], x) - value), t.reader_error) << l << " " << f;
                EXPECT_LE(std::fabs(value), t.amplitude_scale);
                // The template's constants must hold for the largest source, while the record's
                // own bounds are per source: entry 0 limits the value and entry 1 the slope per
                // turn. For the constant frame both are zero, so its series must vanish exactly.
                EXPECT_LE(std::fabs(value), s.bounds[0]);
                EXPECT_LE(std::fabs(slope), s.bounds[1]);
                EXPECT_LE(std::fabs(slope), t.slope_bound);
            }
        }
    }
}

// The records feed the Taylor batch as built: order 0 over a narrow phase
// interval encloses the series at its midpoint.
TEST(ReconstructionTables, RecordsDriveTheTaylorBatch) {
    const Built b = build(three_frames());
    // The batch mixes levels and frames, so records of different lengths run side by side. The
    // last slot is the constant frame, whose record is zero.
    const std::array<const HarmonicSource*, 4> sources{b.tables->source(0, 0), b.tables->source(0, 1),
                                                       b.tables->source(2, 1), b.tables->source(0, 2)};
    for (const double lower : {0.0, 0.137, 0.5, 0.9921875}) {
        // The width is about one millionth of a turn. The last start, 0.9921875, is 127 / 128, so
        // even that interval ends before the full turn.
        const double upper = lower + 0x1p-20;
        const TaylorBatch batch = build_taylor_batch(sources, 4, lower, upper);
        const long double mid = (static_cast<long double>(lower) + upper) / 2;
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(batch[k].has_value()) << k;
            const long double v = series(sources[k]->coefficients, mid);
            EXPECT_LE((*batch[k])[0].lower, v) << k << " at " << lower;
            EXPECT_GE((*batch[k])[0].upper, v) << k << " at " << lower;
        }
        // A zero record must give exactly [0, 0]; a tiny interval widened by rounding isn't
        // enough.
        EXPECT_TRUE((*batch[3])[0].is_exactly_zero());
    }
}

TEST(ReconstructionTables, GeometryHandsThemToTheIntegrator) {
    const Built b = build(three_frames());
    const MixtureTemplateHandle handle(std::nullopt, b.t);
    const auto geometry = bind_rate_geometry(*bind_template_rate(handle, 48000.0), std::nullopt);
    ASSERT_TRUE(geometry);
    const MixtureSourceTables tables = source_tables(*geometry);
    EXPECT_EQ(tables.levels, 7u);
    EXPECT_EQ(tables.frames, 3u);
    // The integrator receives the same record by address, so nothing is rebuilt or copied when a
    // rate is bound.
    EXPECT_EQ(tables.source(1, 2), b.tables->source(1, 2));
    EXPECT_EQ(tables.view(4, 1)->cells.data(), reader_view(*geometry, 4, 1)->cells.data());

    MixtureTemplate bare = b.t;
    bare.tables.reset();
    const auto without =
        bind_rate_geometry(*bind_template_rate(MixtureTemplateHandle(std::nullopt, bare), 48000.0), std::nullopt);
    // A template without tables still binds to a rate. The caller then sees empty sources, which
    // it can test for.
    EXPECT_EQ(source_tables(*without).sources.size(), 0u);
}

TEST(ReconstructionTables, TaylorBoundsFollowTheHarmonicSums) {
    // The two endpoints are adjacent doubles on either side of pi, and doubling them is exact, so
    // the interval is sure to contain 2 pi.
    const dsp::RoundedInterval two_pi =
        dsp::interval_scale(dsp::RoundedInterval{3.141592653589793, 3.1415926535897936}, 2.0);
    // 2 (|re| + |im|) (2 pi k)^j / j!, summed: harmonic 1 with 0.5, harmonic 3 with 0.25.
    const std::vector<dsp::HarmonicCoefficient> c{{0.25, 0.0}, {0.0, 0.0}, {0.0, -0.125}};
    const auto bounds = harmonic_taylor_bounds(c, two_pi);
    for (std::size_t j = 0; j < kTaylorOrders; ++j) {
        // tgamma(j + 1) is j factorial. For j = 1 the sum is 0.5 * 2 pi + 0.25 * 6 pi = 2.5 pi,
        // about 7.854.
        const long double exact = 0.5L * std::pow(kReconstructionTablesTwoPi, j) / std::tgamma(j + 1.0L) +
                                  0.25L * std::pow(3 * kReconstructionTablesTwoPi, j) / std::tgamma(j + 1.0L);
        EXPECT_GE(bounds[j], exact) << j;
        // The lower check demands a true upper bound; this one keeps it tight, so rounding
        // outwards may cost no more than one part in 10^12.
        EXPECT_LE(bounds[j], exact * (1 + 1e-12L)) << j;
    }
    EXPECT_EQ(harmonic_taylor_bounds({}, two_pi)[0], 0.0);
}

}  // namespace
}  // namespace orrin::synth
