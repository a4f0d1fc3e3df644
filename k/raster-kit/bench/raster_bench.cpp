// The CPU renderer's kernels per level, beside pixman on the same rows.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <random>
#include <vector>

#include "orrin/raster/color.hpp"
#include "orrin/raster/mesh/setup.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/raster/texture.hpp"

namespace orrin::raster {
namespace {

// Times the row blends, texture sampling and the search for a row's covered run, each against a
// counterpart: scalar against SIMD, the kernels against pixman, nearest against linear, prepared
// dividers against hardware division. Inputs are built before the timed loop, and a row benchmark
// keeps blending into the same destination, so later iterations start from already blended pixels.
// Results go through DoNotOptimize so that the compiler cannot drop the work.
constexpr std::int64_t kRows[] = {16, 256, 1440};
constexpr std::uint32_t kTint = 0xC080FF40u;

// The counter holds iterations × pixels × 1e-9, and kIsRate divides it by the elapsed seconds:
// 1,000,000 iterations of 1440 pixels in 0.5 s read 1.44 / 0.5 = 2.88.
void set_rate(benchmark::State& state, std::int64_t pixels) {
    // Giga-pixels per second: pixels per ns.
    state.counters["Gpixels"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(pixels) * 1e-9, benchmark::Counter::kIsRate);
}

struct Rows {
    std::vector<std::uint32_t> src, dst;
    explicit Rows(std::int64_t n)
        : src(testing::random_pixels(1, static_cast<std::size_t>(n))),
          dst(testing::random_pixels(2, static_cast<std::size_t>(n))) {}
};

void BM_BlendOver(benchmark::State& state, SimdLevel level) {
    // Relies on the levels being ordered from least to most capable. The kernels may be looked up
    // for a level the machine lacks but not run, hence the return before the loop.
    if (level > detect_simd_level()) {
        state.SkipWithError("level not on this machine");
        return;
    }
    Rows rows(state.range(0));
    const BlendOverKernel kernel = blend_kernels(level).blend_over;
    for (auto _ : state) {
        kernel(rows.dst, rows.src);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, state.range(0));
}

void BM_TintOver(benchmark::State& state, SimdLevel level) {
    if (level > detect_simd_level()) {
        state.SkipWithError("level not on this machine");
        return;
    }
    Rows rows(state.range(0));
    const TintOverKernel kernel = blend_kernels(level).tint_over;
    for (auto _ : state) {
        // Source comes first here, while blend_over takes the destination first.
        kernel(rows.src, kTint, rows.dst);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, state.range(0));
}

// pixman's OVER on a8r8g8b8 rows; with tint, through a solid component-alpha mask.
void BM_PixmanOver(benchmark::State& state, bool tint) {
    const int n = static_cast<int>(state.range(0));
    Rows rows(n);
    // pixman works on the vectors' own storage without copying, so rows must outlive both images;
    // the stride is in bytes, 4 per pixel.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, rows.src.data(), n * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, rows.dst.data(), n * 4);
    pixman_image_t* mask = nullptr;
    if (tint) {
        // Each byte of kTint is doubled to 16 bits, in the order red, green, blue, alpha (0x80
        // becomes 0x8080); change both together.
        const pixman_color_t c{0x8080, 0xFFFF, 0x4040, 0xC0C0};  // kTint as a8r8g8b8
        mask = pixman_image_create_solid_fill(&c);
        // Each mask channel then scales its own source channel; otherwise the mask's alpha alone
        // would scale all four.
        pixman_image_set_component_alpha(mask, 1);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, n, 1);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    if (mask != nullptr) pixman_image_unref(mask);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    set_rate(state, n);
}

void rows_arg(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : kRows) b->Arg(n);
}

BENCHMARK_CAPTURE(BM_BlendOver, scalar, SimdLevel::Scalar)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_BlendOver, sse41, SimdLevel::Sse41)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_BlendOver, avx2, SimdLevel::Avx2)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_PixmanOver, over, false)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_TintOver, scalar, SimdLevel::Scalar)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_TintOver, sse41, SimdLevel::Sse41)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_TintOver, avx2, SimdLevel::Avx2)->Apply(rows_arg);
BENCHMARK_CAPTURE(BM_PixmanOver, solid_component_mask, true)->Apply(rows_arg);

void BM_TextureSample(benchmark::State& state, std::uint8_t filter) {
    TextureStore store;
    gui::Image image{256, 256, {}};
    for (std::uint32_t p : testing::random_pixels(3, 256 * 256)) image.pixels.push_back(testing::to_color(p));
    const gui::ImageDelta set{{}, std::nullopt, image, {filter, 0, 1, 0}};
    store.apply_texture_sets({&set, 1});
    const Texture& t = *store.find({});
    std::mt19937_64 rng(4);
    std::vector<float> uv(2048);
    // Two thirds of the coordinates fall outside 0 to 1, so the wrapping is timed too.
    for (float& c : uv) c = std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng);
    for (auto _ : state) {
        std::uint32_t acc = 0;
        for (std::size_t i = 0; i < uv.size(); i += 2) acc += t.sample(uv[i], uv[i + 1]);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(uv.size() / 2));
}
BENCHMARK_CAPTURE(BM_TextureSample, nearest_repeat, std::uint8_t{0});
BENCHMARK_CAPTURE(BM_TextureSample, linear_repeat, std::uint8_t{1});

// The same rows by hardware division, for comparison only; out of line as the
// library's row_span is.
[[gnu::noinline]] std::optional<RowSpan> row_span_divide(const TriangleSetup& s) {
    std::uint64_t start = 0, end = static_cast<std::uint64_t>(s.width());
    for (const EdgeFunction& e : s.edges) {
        const std::int64_t a = e.step_x, d = e.value + e.bias;
        if (d < 0) {
            if (a <= 0) return std::nullopt;
            // Subtracting from an unsigned 0 gives the magnitude without signed overflow, even for
            // the smallest 64-bit value.
            const auto n = 0 - static_cast<std::uint64_t>(d), da = static_cast<std::uint64_t>(a);
            // The first covered offset is n / da rounded up: d = −7, a = 3 gives 3, since −7 + 2 ×
            // 3 is still negative. Clamping to end keeps it inside the row.
            start = std::max(start, std::min(n / da + (n % da != 0 ? 1 : 0), end));
        } else if (a < 0) {
            // The last covered offset is d / |a| rounded down, and end is one past it: d = 7, a =
            // −3 gives 3, with values 7, 4, 1 inside and −2 outside.
            end = std::min(end, static_cast<std::uint64_t>(d) / (0 - static_cast<std::uint64_t>(a)) + 1);
        }
    }
    if (start >= end) return std::nullopt;
    return RowSpan{static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)};
}

void BM_RowSpan(benchmark::State& state, bool divider) {
    const PixelClip clip{0, 0, 1440, 900};
    // Dereferenced below without a test, so the corners must keep this winding and cover part of
    // the clip.
    const auto setup = setup_triangle(clip, {{{3.3f, 1.7f}, {1431.1f, 97.9f}, {211.6f, 893.2f}}}, Precision::Fine);
    for (auto _ : state) {
        // next_row changes the edge values, so each iteration walks a fresh copy from the first
        // row.
        TriangleSetup s = *setup;
        const auto dividers = edge_divisors(s);
        std::int64_t covered = 0;
        for (std::int64_t y = s.y0; y < s.y1; ++y) {
            const auto span = divider ? row_span(s, dividers) : row_span_divide(s);
            if (span) covered += span->end - span->start;
            s.next_row();
        }
        benchmark::DoNotOptimize(covered);
    }
    // Items are rows here, not pixels.
    state.SetItemsProcessed(state.iterations() * (setup->y1 - setup->y0));
}
BENCHMARK_CAPTURE(BM_RowSpan, edge_divisor, true);
BENCHMARK_CAPTURE(BM_RowSpan, hardware_division, false);

}  // namespace
}  // namespace orrin::raster
