/*
 * Paints module glyphs and compact module boxes into a headless frame and checks the shapes left
 * behind: counts, positions, captions and layout. A test hands a drawing callback to Painted,
 * which runs it inside one GUI frame and keeps a pointer to that frame's output. The expectations
 * then filter the output by shape type, stroke width or circle radius. The panel puts shapes of
 * its own in a frame, so tests for an empty drawing compare against a count taken from a blank
 * frame first.
 */
#include "orrin/vale/workbench/graph/paint/module_glyph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using gui::Color32;
using gui::Pos2;
using gui::Rect;

// Passed wherever a colour is needed; no expectation here reads it back.
constexpr Color32 kViolet = Color32::rgb(0xA7, 0x8B, 0xFA);

// The shapes one painting leaves in a frame that has fonts.
struct Painted {
    Painted() {
        // A blank frame gives the panel's own shape count. It has to run before anything is drawn,
        // because painted() subtracts this number from later frames.
        paint([](gui::Painter&) {});
        panel = out->shapes.size();
    }
    gui::testing::Harness h{{800.0f, 600.0f}};
    const gui::FullOutput* out = nullptr;
    std::size_t panel = 0;  // the panel's own shapes
    std::size_t painted() const { return out->shapes.size() - panel; }

    void paint(const std::function<void(gui::Painter&)>& draw) {
        out = &h.run_frame({}, [&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                // The clip reaches far beyond the 800 × 600 screen on all sides, so what a glyph
                // draws is not limited by the panel's edges.
                gui::Painter p = ui.painter().with_clip({{-1e4f, -1e4f}, {1e4f, 1e4f}});
                draw(p);
            });
        });
    }
    // Collects the shapes of one type in paint order, so back() is the one painted last. The
    // pointers lead into the frame's output, so read them before calling paint() again.
    template <class T>
    std::vector<const T*> of() const {
        std::vector<const T*> found;
        for (const gui::ClippedShape& s : out->shapes) {
            if (const auto* t = std::get_if<T>(&s.shape.kind)) found.push_back(t);
        }
        return found;
    }
    std::size_t circles_of(float radius) const {
        std::size_t n = 0;
        // Exact float comparison is meant: the caller passes the same constant the glyph is
        // expected to draw with.
        for (const auto* c : of<gui::CircleShape>()) n += c->radius == radius ? 1 : 0;
        return n;
    }
};

// The rectangle starts at 10, 10 and not at the origin, so a glyph that forgot to add its
// rectangle's corner would miss the expected points.
Rect glyph_rect(float w, float h) { return {{10.0f, 10.0f}, {10.0f + w, 10.0f + h}}; }

TEST(GraphModuleGlyphs, MsegTheEnvelopeDotsAndTheSmallestGlyphNeedTheirRoom) {
    struct Case {
        float w, h;
        bool text;
    };
    // Narrower than 32 × 20, so no backdrop; only "MSEG" itself is text.
    for (const Case c : {Case{23.9f, 10.0f, false}, Case{24.0f, 9.9f, false}, Case{24.0f, 10.0f, true},
                         Case{30.0f, 18.0f, true}, Case{NAN, 10.0f, false}}) {
        Painted p;
        p.paint([&](gui::Painter& painter) {
            paint_module_glyph(painter, glyph_rect(c.w, c.h),
                               NodeKind::function_generator(4, synth::FunctionMode::Gated), {kViolet});
        });
        EXPECT_EQ(p.of<gui::TextShape>().size(), c.text ? 1u : 0u) << c.w << " × " << c.h;
    }
    // The three dots appear all together at height 20 and not at all just below it.
    for (const auto& [h, dots] : {std::pair{19.9f, 0u}, std::pair{20.0f, 3u}}) {
        Painted p;
        p.paint([&](gui::Painter& painter) {
            paint_module_glyph(painter, glyph_rect(30.0f, h), NodeKind(NodeKindCode::Envelope), {kViolet});
        });
        EXPECT_EQ(p.circles_of(kEnvelopeDotRadius), dots) << h;
    }
    // Under 8 × 5 nothing is drawn for any kind.
    for (const auto& [w, h] : {std::pair{7.9f, 40.0f}, std::pair{40.0f, 4.9f}}) {
        Painted p;
        p.paint([&](gui::Painter& painter) {
            paint_module_glyph(painter, glyph_rect(w, h), NodeKind(NodeKindCode::Noise), {kViolet});
        });
        EXPECT_EQ(p.painted(), 0u) << w << " × " << h;
    }
}

TEST(GraphModuleGlyphs, PointGlyphsMultiWaveRowsAndTheFoldedTransfer) {
    // Spans x from 10 to 110 and y from 10 to 60; the numbers below follow from that.
    const Rect r = glyph_rect(100.0f, 50.0f);
    // The noise glyph's points are its fractions of the rectangle, last to first.
    const PointGlyph noise = noise_glyph();
    ASSERT_EQ(noise.points.size(), 9u);
    EXPECT_EQ(noise.baseline, GlyphBaseline::Centre);
    EXPECT_EQ(envelope_glyph().baseline, GlyphBaseline::Bottom);
    Painted p;
    p.paint([&](gui::Painter& painter) { paint_glyph_noise(painter, r, kViolet, false); });
    const auto lines = p.of<gui::PathShape>();
    ASSERT_FALSE(lines.empty());
    const std::vector<Pos2>& line = lines.back()->points;
    ASSERT_EQ(line.size(), 9u);
    // The second point lies at fractions 0.12 and 0.18, which gives 10 + 12 = 22 and 10 + 9 = 19.
    EXPECT_EQ(line[1], (Pos2{10.0f + 0.12f * 100.0f, 10.0f + 0.18f * 50.0f}));

    // Four rows, each stroked inside its quarter of the height.
    Painted m;
    m.paint([&](gui::Painter& painter) { paint_glyph_multiwave(painter, r, kViolet, false); });
    std::vector<const gui::PathShape*> strokes;
    for (const auto* s : m.of<gui::PathShape>()) {
        // Picks the rows' strokes by their exact width; paths of another width, the panel's or the
        // glyph's, are left out.
        if (s->stroke.width == 1.65f) strokes.push_back(s);
    }
    ASSERT_EQ(strokes.size(), 4u);
    // A row is 50 / 4 = 12.5 high: row 0 covers y from 10 to 22.5 and row 3 from 47.5 to 60.
    // Strokes are matched by index, so they must be painted from the top row down.
    for (std::size_t row = 0; row < 4; ++row) {
        for (const Pos2 q : strokes[row]->points) {
            EXPECT_GE(q.y, 10.0f + 12.5f * static_cast<float>(row)) << row;
            EXPECT_LE(q.y, 10.0f + 12.5f * static_cast<float>(row + 1)) << row;
        }
    }

    // The wavefolder's transfer spans the rectangle from left to right and folds back inside it.
    Painted w;
    w.paint([&](gui::Painter& painter) { paint_glyph_wavefolder(painter, r, kViolet, false); });
    ASSERT_FALSE(w.of<gui::PathShape>().empty());
    // Copies the points, so they no longer depend on the frame's output. The glyph must draw one
    // point for each sample of the default settings' curve.
    const std::vector<Pos2> folded = w.of<gui::PathShape>().back()->points;
    const PlotCurve unit = wavefolder_curve(WavefolderSettings{});
    ASSERT_EQ(folded.size(), unit.size());
    EXPECT_FLOAT_EQ(folded.front().x, r.min.x);
    EXPECT_FLOAT_EQ(folded.back().x, r.max.x);
    std::size_t turns = 0;
    // A turn is a change of sign between two successive steps, which takes three points, hence the
    // start at 2. For y = 10, 20, 15 the steps are +10 and -5, one turn. A flat step has no sign
    // and counts as none.
    for (std::size_t i = 2; i < folded.size(); ++i) {
        EXPECT_TRUE(r.contains(folded[i]));
        const float a = folded[i - 1].y - folded[i - 2].y, b = folded[i].y - folded[i - 1].y;
        turns += (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f) ? 1 : 0;
    }
    EXPECT_GE(turns, 2u);  // drive 2 folds the line at least twice
}

TEST(GraphModuleGlyphs, CaptionsNameTheShapeTheModeOrTheCount) {
    struct Case {
        NodeKind kind;
        std::optional<std::string> caption;
    };
    // Oscillator, unison and LFO share one wording, and the unison's voice count of 4 does not
    // show in it. A kind without a caption gives nullopt, which differs from an empty string.
    const Case cases[] = {
        {NodeKind::oscillator(synth::OscillatorWaveform::Saw), "Saw waveform"},
        {NodeKind::unison(synth::OscillatorWaveform::Pulse, 4), "Pulse waveform"},
        {NodeKind::lfo(synth::LfoShape::Triangle), "Triangle waveform"},
        {NodeKind::filter(synth::FilterMode::Bandpass), "Bandpass mode"},
        {NodeKind::ladder_filter(synth::LadderMode::Highpass), "Highpass mode"},
        {NodeKind::additive(16), "16 partials"},
        {NodeKind(NodeKindCode::MultiWaveOscillator), "Four waves from one phase clock"},
        {NodeKind(NodeKindCode::ContourEnvelope), "Delay, attack, hold, decay, sustain and release"},
        {NodeKind::function_generator(4, synth::FunctionMode::OneShot),
         "Function generator · configured curve requires a known host rate"},
        {NodeKind(NodeKindCode::Mixer), std::nullopt},
        {NodeKind(NodeKindCode::Output), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(module_glyph_caption(c.kind), c.caption) << c.kind.name();
}

TEST(GraphCompactBox, TheTextBandAndTheGlyphShareTheBox) {
    const synth::NodeSpec filter = module(7, lowpass());
    struct Case {
        float h;
        float text_size;  // 0: no text
    };
    // At zoom 0.5 a box 90 high has room for the text band, while one 30 high gives all its room
    // to the glyph.
    for (const Case c : {Case{90.0f, 12.0f}, Case{30.0f, 0.0f}}) {
        const Rect box{{100.0f, 100.0f}, {250.0f, 100.0f + c.h}};
        Painted p;
        // Declared outside the callback so that the layout can be checked once the frame is done.
        CompactBoxLayout layout;
        p.paint([&](gui::Painter& painter) {
            layout = paint_module_box(painter, filter, box, {{0.0f, 0.0f}, {800.0f, 600.0f}}, 0.5f, {kViolet});
        });
        EXPECT_EQ(layout.text_size, c.text_size) << c.h;
        EXPECT_EQ(p.of<gui::TextShape>().size(), c.text_size > 0.0f ? 1u : 0u) << c.h;
        // min(0.76 × 150, 180) wide, centred on the box; below the band when there is text.
        EXPECT_FLOAT_EQ(layout.glyph.width(), 114.0f);
        EXPECT_FLOAT_EQ(layout.glyph.center().x, box.center().x);
        EXPECT_FLOAT_EQ(layout.glyph.center().y, box.center().y);
        // The margin above and below the glyph is a tenth of the height, at most 4. For a height
        // of 30 it is 3, so the glyph is 30 - 6 = 24 high, well under the cap of 80.
        const float p_top = std::min(0.1f * c.h, 4.0f);
        if (c.text_size > 0.0f) {
            EXPECT_GE(layout.glyph.min.y, layout.band.max.y);
        } else {
            EXPECT_FLOAT_EQ(layout.glyph.height(), std::min(c.h - 2.0f * p_top, 80.0f));
        }
    }
    // From zoom 1 the detailed box draws instead.
    Painted p;
    p.paint([&](gui::Painter& painter) {
        const CompactBoxLayout layout = paint_module_box(painter, filter, {{0.0f, 0.0f}, {300.0f, 180.0f}},
                                                         {{0.0f, 0.0f}, {800.0f, 600.0f}}, 1.0f, {kViolet});
        EXPECT_EQ(layout.text_size, 0.0f);
    });
    EXPECT_EQ(p.painted(), 0u);
}

}  // namespace
}  // namespace orrin::vale::workbench
