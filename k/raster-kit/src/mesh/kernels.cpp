// The six triangle kernels: one traversal for all, each level's run
// operations for the runs, per pixel where a kernel has no vector step.
#include "orrin/raster/mesh/kernels.hpp"

#include <cstddef>

#include "color/kernels.hpp"
#include "color/pixel.hpp"

namespace orrin::raster {
namespace {

using color_detail::span_kernels;
using color_detail::SpanKernels;
using i64 = std::int64_t;

// Every kernel's walk: the setup's rows, run(pixels, planes) for each covered
// run with every plane started at its first pixel, edges and planes stepped
// after each row, covered or not.
// Boxes up to this many pixels wide find their runs by stepping the edges
// (narrow_row_span): most triangles of a screen's meshes are fringe slivers and
// small corners, for which the three dividers cost more than the walk.
constexpr i64 kNarrowWidth = 8;

// Every kernel's walk: the setup's rows, run(pixels, planes) for each covered
// run with every plane started at its first pixel, edges and planes stepped
// after each row, covered or not.
template <std::size_t N, class MakePlanes, class Run>
void traverse(const PixelBuffer& target, const TriangleJob& job, Precision precision, MakePlanes make_planes, Run run) {
    auto setup = setup_triangle({job.clip_x0, job.clip_y0, job.clip_x1, job.clip_y1}, job.positions, precision);
    if (!setup) return;
    std::array<AttributePlane, N> planes = make_planes(*setup);
    auto rows = [&](auto span_of) {
        for (i64 y = setup->y0; y < setup->y1; ++y) {
            if (const auto span = span_of()) {
                for (AttributePlane& p : planes) p.start_run(span->start);
                // Inside the clip, which lies in the target; row() checks both.
                run(target.row(static_cast<std::uint64_t>(setup->x0 + span->start), static_cast<std::uint64_t>(y),
                               static_cast<std::uint64_t>(span->end - span->start)),
                    planes);
            }
            setup->next_row();
            for (AttributePlane& p : planes) p.next_row();
        }
    };
    if (setup->width() <= kNarrowWidth) {
        rows([&] { return narrow_row_span(*setup); });
    } else {
        const auto dividers = edge_divisors(*setup);
        rows([&] { return row_span(*setup, dividers); });
    }
}

constexpr auto kNoPlanes = [](const TriangleSetup&) { return std::array<AttributePlane, 0>{}; };

template <SimdLevel L, Precision P>
void solid_opaque(const PixelBuffer& target, const TriangleJob& job) {
    const SpanKernels& k = span_kernels(L);
    traverse<0>(target, job, P, kNoPlanes, [&](std::span<std::uint32_t> px, auto&) {
        // Runs shorter than any level's vector step are stored here: most
        // runs of fringes and corners are a pixel or two, and the call cost
        // more than the stores.
        if (px.size() < 8) {
            for (std::uint32_t& d : px) d = job.solid_rgba;
        } else {
            k.fill(px.data(), px.size(), job.solid_rgba);
        }
    });
}

template <SimdLevel L, Precision P>
void solid_blend(const PixelBuffer& target, const TriangleJob& job) {
    const SpanKernels& k = span_kernels(L);
    traverse<0>(target, job, P, kNoPlanes,
                [&](std::span<std::uint32_t> px, auto&) { k.solid_over(px.data(), px.size(), job.solid_rgba); });
}

auto colour_planes(const TriangleJob& job) {
    return [&job](const TriangleSetup& s) { return std::array<AttributePlane, 1>{color_plane(s, job.colors)}; };
}
auto uv_planes(const TriangleJob& job) {
    return [&job](const TriangleSetup& s) { return std::array<AttributePlane, 1>{uv_plane(s, job.uvs)}; };
}

template <SimdLevel L, Precision P>
void gouraud_opaque(const PixelBuffer& target, const TriangleJob& job) {
    traverse<1>(target, job, P, colour_planes(job), [&](std::span<std::uint32_t> px, auto& planes) {
        for (std::uint32_t& d : px) {
            d = pixel_ops::shade(planes[0].current.data(), job.texel);
            planes[0].next_pixel();
        }
    });
}

template <SimdLevel L>
void gouraud_span(std::uint32_t texel, AttributePlane& plane, std::span<std::uint32_t> pixels) {
    span_kernels(L).gouraud_over(texel, plane, pixels.data(), pixels.size());
}

template <SimdLevel L, Precision P>
void gouraud_blend(const PixelBuffer& target, const TriangleJob& job) {
    traverse<1>(target, job, P, colour_planes(job),
                [&](std::span<std::uint32_t> px, auto& planes) { gouraud_span<L>(job.texel, planes[0], px); });
}

template <SimdLevel L, Precision P>
void textured_flat(const PixelBuffer& target, const Texture& texture, const TriangleJob& job) {
    traverse<1>(target, job, P, uv_planes(job), [&](std::span<std::uint32_t> px, auto& planes) {
        AttributePlane& uv = planes[0];
        for (std::uint32_t& d : px) {
            const std::uint32_t t = texture.sample(uv.current[0], uv.current[1]);
            d = pixel_ops::over_shortcut(pixel_ops::modulate(job.flat_rgba, t), d);
            uv.next_pixel();
        }
    });
}

template <SimdLevel L, Precision P>
void textured_gouraud(const PixelBuffer& target, const Texture& texture, const TriangleJob& job) {
    traverse<2>(
        target, job, P,
        [&](const TriangleSetup& s) {
            return std::array<AttributePlane, 2>{color_plane(s, job.colors), uv_plane(s, job.uvs)};
        },
        [&](std::span<std::uint32_t> px, auto& planes) {
            AttributePlane& colour = planes[0];
            AttributePlane& uv = planes[1];
            for (std::uint32_t& d : px) {
                const std::uint32_t t = texture.sample(uv.current[0], uv.current[1]);
                d = pixel_ops::over_shortcut(pixel_ops::shade(colour.current.data(), t), d);
                colour.next_pixel();
                uv.next_pixel();
            }
        });
}

template <SimdLevel L, Precision P>
constexpr TriangleKernels kernels() {
    return {solid_opaque<L, P>,  solid_blend<L, P>,      gouraud_opaque<L, P>, gouraud_blend<L, P>,
            textured_flat<L, P>, textured_gouraud<L, P>, gouraud_span<L>};
}

constexpr TriangleKernels kTables[kSimdLevelCount][2] = {
    {kernels<SimdLevel::Scalar, Precision::Fine>(), kernels<SimdLevel::Scalar, Precision::Coarse>()},
    {kernels<SimdLevel::Sse41, Precision::Fine>(), kernels<SimdLevel::Sse41, Precision::Coarse>()},
    {kernels<SimdLevel::Avx2, Precision::Fine>(), kernels<SimdLevel::Avx2, Precision::Coarse>()},
};

}  // namespace

const TriangleKernels& triangle_kernels(SimdLevel level, Precision precision) noexcept {
    const std::size_t l = std::min<std::size_t>(static_cast<std::size_t>(level), kSimdLevelCount - 1);
    return kTables[l][precision == Precision::Fine ? 0 : 1];
}

}  // namespace orrin::raster
