/*
 * Turns shapes into drawing cells, and a drawing into pixels that are compared with its golden. A
 * cell carries its pixel size, its tessellated primitives and its texture changes.
 * render_reference rasterises the cells and joins them, and check_reference passes on
 * compare_golden's message, which is empty on a match.
 */
#include "orrin/ulvar/gui/testing/drawing.hpp"

#include "orrin/ulvar/gui/testing/golden.hpp"

namespace orrin::ulvar::gui::testing {

DrawingCell frame_cell(Vec2 size, float pixels_per_point, const std::vector<ClippedShape>& shapes,
                       TexturesDelta textures) {
    return {static_cast<std::uint64_t>(size.x * pixels_per_point),
            static_cast<std::uint64_t>(size.y * pixels_per_point), tessellate(shapes, pixels_per_point),
            std::move(textures)};
}

DrawingCell shape_cell(Vec2 size, float pixels_per_point, const std::vector<ClippedShape>& shapes) {
    TexturesDelta white;
    // One white texel stands in for the font texture, so solid shapes keep their own colours.
    white.set.push_back({kFontTexture, std::nullopt, Image{1, 1, {Color32{255, 255, 255, 255}}}, {}});
    return frame_cell(size, pixels_per_point, shapes, std::move(white));
}

Surface render_reference(const Drawing& drawing) {
    return join_cells(drawing, [&](const DrawingCell& cell) {
        // The store starts empty for each cell, so a cell's delta must bring the textures it draws
        // with.
        TextureStore store;
        Surface target(cell.width, cell.height);
        render(store, target, cell.primitives, cell.textures, drawing.pixels_per_point);
        return target;
    });
}

std::string check_reference(const Drawing& drawing) {
    return compare_golden(drawing.golden_dir, drawing.name, render_reference(drawing),
                          std::filesystem::current_path() / "golden-failures", drawing.versions);
}

}  // namespace orrin::ulvar::gui::testing
