// Random modules of every kind, with numerics bytes and payloads no document
// holds, drawn through the numerics choices and the topology section under
// random clicks, typing and keys; and the filter curve builders over random
// inputs: no stop, an edit only on a real change and only in a frame with
// input, every curve point finite and inside the band.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/paint/filter_curves.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "orrin/vale/workbench/panels/topology_section.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = orrin::ulvar::gui;
namespace sd = orrin::sound_design;
using gui::testing::Harness;

void require(bool holds) {
    if (!holds) std::abort();
}

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    // Assembles four bytes with the first one highest, so 3F 80 00 00 reads as 1.0. Any bit
    // pattern can come out, NaN and infinities included, and past the end of the input it gives
    // 0.0.
    float next_float() {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits = (bits << 8) | next();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool done() const { return at >= size; }
};

// Gives no value when the low three bits of the tag byte are clear, which is one byte value in
// eight and also what an exhausted input yields. A missing value uses one byte, a present one
// five.
std::optional<float> maybe(Bytes& in) {
    if ((in.next() & 7) == 0) return std::nullopt;
    return in.next_float();
}

// Height is held to the band with no slack, both edges included. Horizontally a point only has to
// be finite.
void require_band(const FilterCurve& curve) {
    for (const gui::Pos2& p : curve) {
        require(std::isfinite(p.x) && std::isfinite(p.y));
        require(p.y >= kCurveTop && p.y <= kCurveBottom);
    }
}

// The oscillator's laws from the four combinations a compiled design holds.
void oscillator_construction(synth::NodeSpec& node, std::uint8_t index) {
    // The steps build on each other: 1 makes the phase accurate, 2 adds binary64 tuning, 3 adds
    // binary64 precision, and 0 leaves all three as they were. A later step never occurs without
    // the earlier ones, so four of the eight combinations arise.
    node.oscillator_phase_law = index >= 1 ? synth::AccuracyLaw::Accurate : synth::AccuracyLaw::LegacyF32;
    node.oscillator_tuning_law = index >= 2 ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
    node.oscillator_precision = index >= 3 ? synth::Numerics::Binary64 : synth::Numerics::Original;
}

// Tells whether an edit would alter the node as drawn. A numerics choice must name this node and
// differ from the stored byte, and a replacement must compare unequal to the node. Any other kind
// of edit counts as no change, so it stops the run when the caller checks it.
bool real_change(const synth::NodeSpec& node, const sd::SoundEdit& edit) {
    if (const auto* law = std::get_if<sd::edits::SelectNumericLaw>(&edit)) {
        // The stored law is compared as a raw byte, which also works for values that have no
        // enumerator.
        std::uint8_t stored = 0;
        switch (law->which) {
            case sd::edits::NumericLaw::Filter: stored = static_cast<std::uint8_t>(node.filter_numerics); break;
            case sd::edits::NumericLaw::Function: stored = static_cast<std::uint8_t>(node.function_numerics); break;
            case sd::edits::NumericLaw::Fm: stored = static_cast<std::uint8_t>(node.fm_numerics); break;
            case sd::edits::NumericLaw::Oscillator:
                stored = static_cast<std::uint8_t>(node.oscillator_precision);
                break;
        }
        return law->node == node.id && law->choice != stored;
    }
    if (const auto* replace = std::get_if<sd::edits::ReplaceNode>(&edit)) return !(replace->node == node);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    Bytes in{data, size};

    // The curve builders first: any inputs.
    const FilterCurveInputs inputs{maybe(in), maybe(in), maybe(in), maybe(in), maybe(in), maybe(in), maybe(in)};
    require_band(filter_shape_curve(in.next(), in.next_float(), in.next_float(), in.next_float()));
    // Both builders may decline and return nothing, which is accepted; the band rule applies only
    // to curves that are returned.
    if (auto curves = slope_filter_curves(inputs, in.next())) {
        for (const auto& c : *curves) require_band(c);
    }
    if (auto curves = mode_filter_curves(inputs, in.next())) {
        for (const auto& c : *curves) require_band(c);
    }

    // The module and its design.
    const auto code = static_cast<synth::NodeKindCode>(in.next() % synth::kNodeKindCount);
    // The settings are filled in for any kind, including those that have no use for them, to reach
    // payloads a kind would not normally carry.
    synth::NodeKind::Settings settings;
    settings.count = in.next();
    settings.choice = in.next();
    settings.frequency = static_cast<std::uint16_t>(in.next() << 8 | in.next());
    // Gives 0 to 5, while the tables below hold ids 1 to 3, so the values 0, 4 and 5 refer to
    // nothing in the design.
    settings.asset = in.next() % 6;
    synth::NodeSpec node;
    node.id = synth::NodeId{in.next() % 8u};
    node.kind = synth::NodeKind::with(code, settings);
    // These laws are cast from unrestricted bytes, so they can hold numbers without an enumerator,
    // and the choices must still draw. The oscillator's three fields are the exception and are set
    // together below.
    node.envelope_law = static_cast<synth::AccuracyLaw>(in.next());
    node.filter_numerics = static_cast<synth::FilterNumerics>(in.next());
    node.function_numerics = static_cast<synth::Numerics>(in.next());
    node.fm_numerics = static_cast<synth::FmNumerics>(in.next());
    node.phase_source_law = static_cast<synth::PhaseSourceLaw>(in.next());
    node.lfo_phase_law = static_cast<synth::AccuracyLaw>(in.next());
    oscillator_construction(node, in.next() % 4);
    synth::Patch design;
    design.nodes.push_back(node);
    for (std::uint32_t id = 1; id <= 3; ++id) {
        design.wavetables.push_back({id, {}});
        synth::SampleSpec sample;
        sample.id = id;
        design.samples.push_back(std::move(sample));
        synth::SpectrumSpec spectrum{id, {}};
        // A zero byte leaves the spectrum without frames; any other gives one frame with that many
        // default partials, so both an empty and a filled spectrum are offered.
        if (const std::uint8_t partials = in.next(); partials != 0) {
            spectrum.frames.push_back(std::vector<synth::SpectralPartial>(partials));
        }
        design.spectra.push_back(std::move(spectrum));
    }
    // Up to three cables leave the module from random output numbers, which may be ones the module
    // does not have. Their far end stays at its default.
    for (int c = in.next() % 4; c > 0; --c) design.cables.push_back({.from = {node.id, in.next()}, .to = {}});
    if (code == synth::NodeKindCode::StateVariableFilter) {
        if (auto svf = svf_response_curves(inputs, design, node.id)) {
            // Curves and outputs are parallel lists, so a difference in length would leave a curve
            // without its output or an output without its curve.
            require(svf->curves.size() == svf->outputs.size());
            for (const auto& c : svf->curves) require_band(c);
        }
    }

    Harness h({480, 360});
    // This is the copy the topology section works on; the node itself stays as built and serves as
    // the reference in the checks below.
    synth::NodeKind kind = node.kind;
    NumberFieldCache drafts;
    std::vector<sd::SoundEdit> edits;
    std::uint64_t revision = 1;
    // A zero byte gives a NaN width, as does an exhausted input. Otherwise the next byte gives 0
    // to 510, which covers widths both narrower and wider than the 480 window.
    const float width = in.next() == 0 ? std::nanf("") : static_cast<float>(in.next()) * 2.0f;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            NamedElementList elements;
            // Edits are collected here but never applied, so the node and the design keep their
            // first state through all frames.
            if (auto edit = module_numerics_choices(u, node, elements, width)) edits.push_back(std::move(*edit));
            module_topology_section(u, {node.id.value, design, revision}, kind, drafts, elements);
        });
    };
    // Two frames without events must leave no edit and an unchanged kind. The second one runs with
    // whatever widget state the first left behind, so a control that reports a change merely from
    // being redrawn is caught.
    h.run_frame({}, ui);
    h.run_frame({}, ui);
    require(edits.empty());
    require(kind == node.kind);
    while (!in.done()) {
        std::vector<gui::Event> events;
        const std::uint8_t op = in.next();
        const std::uint8_t at = in.next();
        // Sixteen columns of 30 and sixteen rows of 22 reach (450, 330), inside the 480 by 360
        // window.
        const gui::Pos2 pos{static_cast<float>(at % 16) * 30.0f, static_cast<float>(at / 16) * 22.0f};
        switch (op % 8) {
            case 0: events.push_back(Harness::press(pos)); break;
            case 1: events.push_back(Harness::release(pos)); break;
            case 2: events.push_back(Harness::move(pos)); break;
            // Types whole numbers from -100 to 1175 in steps of 5, negative ones for bytes below
            // 20.
            case 3: events.push_back(Harness::text(std::to_string(static_cast<int>(at) * 5 - 100))); break;
            case 4: events.push_back(Harness::key(gui::Key::Enter)); break;
            case 5: events.push_back(Harness::key(gui::Key::Escape)); break;
            case 6: events.push_back(Harness::press(pos, gui::PointerButton::Secondary)); break;
            // Sends no event and only raises the revision, so the section sees a new revision of
            // an unchanged design while drafts may still be open.
            default: ++revision;
        }
        // Clearing first means the edits checked below all come from this frame.
        edits.clear();
        h.run_frame(std::move(events), ui);
        // Since edits are not applied, the comparison is always with the node as first built, and
        // choosing the stored value again must produce no edit.
        for (const sd::SoundEdit& edit : edits) require(real_change(node, edit));
    }
    return 0;
}
