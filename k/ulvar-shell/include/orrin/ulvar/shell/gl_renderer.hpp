// Draws the GUI's meshes with OpenGL 3.3 core: premultiplied RGBA8 textures
// (whole and partial updates, frees), one draw per clipped primitive with its
// clip in pixels rounded outward as the scissor, 32-bit indices, blending
// ONE, ONE_MINUS_SRC_ALPHA on bytes (no sRGB framebuffer), like the CPU
// renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/shell/error.hpp"

namespace orrin::ulvar::shell {

// Red, green, blue and alpha, 0..1, premultiplied.
struct ClearColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

class GlRenderer {
public:
    // Needs a current OpenGL 3.3 core context; fails with the version found
    // otherwise, or with the shader compiler's log.
    static Result<GlRenderer, ShellError> create();
    GlRenderer(GlRenderer&&) noexcept;
    ~GlRenderer();

    // One frame into the bound framebuffer of `width` × `height` pixels:
    // the delta's sets, the clear colour, the primitives, the delta's frees.
    void render(std::span<const gui::ClippedPrimitive> primitives, const gui::TexturesDelta& delta,
                float pixels_per_point, std::uint32_t width, std::uint32_t height, ClearColor clear);

    void set_texture(const gui::ImageDelta& delta);
    void free_texture(gui::TextureId id);

    // The scissor of a clip in points: pixels rounded outward, within the
    // target, as x, y (from the bottom), width, height; none when empty.
    static std::optional<std::array<std::int32_t, 4>> scissor(gui::Rect clip, float pixels_per_point,
                                                              std::uint32_t width, std::uint32_t height);

private:
    struct State;
    explicit GlRenderer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orrin::ulvar::shell
