/*
 * Three numeric settings of an oscillator node fold into one construction index from 0 to 3, where
 * each step includes the ones below it. The selector reads that index, shows it as a timing group
 * and a precision group, and turns a click back into a new index. That index then becomes an edit
 * which the caller receives; the node itself is never changed here. When the index stays as it
 * was, no edit is returned.
 */
#include "orrin/vale/workbench/graph/paint/construction.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::vale::workbench {

namespace edits = sound_design::edits;
namespace kit = ulvar::kit;

std::uint8_t oscillator_construction_index(const synth::NodeSpec& node) {
    const bool accurate = node.oscillator_phase_law == synth::AccuracyLaw::Accurate;
    const bool precise = node.oscillator_tuning_law == synth::PrecisionLaw::Binary64;
    const bool native = node.oscillator_precision == synth::Numerics::Binary64;
    // The highest setting decides: 0 has none, 1 has accurate phase, 2 adds Binary64 tuning, 3
    // adds Binary64 precision.
    const std::uint8_t index = native ? 3 : precise ? 2 : accurate ? 1 : 0;
    // Refuses combinations that skip a step. Binary64 tuning without accurate phase would
    // otherwise read as 2 and hide the missing setting.
    const bool valid = (!precise || accurate) && (!native || (accurate && precise));
    check(valid, "compiled ordinary oscillator has a valid numerical construction");
    return index;
}

std::uint8_t construction_choice(std::uint8_t current, ConstructionButton button) noexcept {
    switch (button) {
        case ConstructionButton::TimingOriginal: return 0;
        // Accurate timing is already part of 1, 2 and 3, so this lifts 0 to 1 and does not lower a
        // higher precision.
        case ConstructionButton::TimingAccurate: return current == 0 ? 1 : current;
        // Dropping precision keeps the timing: 3 goes to 1, while 0 stays 0.
        case ConstructionButton::PrecisionOriginal: return current == 0 ? 0 : 1;
        case ConstructionButton::PrecisionPrecise: return 2;
        case ConstructionButton::PrecisionNative64: return 3;
    }
    return current;
}

std::optional<sound_design::SoundEdit> construction_edit(const synth::NodeSpec& node, std::uint8_t chosen) {
    if (chosen == oscillator_construction_index(node)) return std::nullopt;
    // Index 3 is requested by node id through its own edit; the lower three replace the whole
    // node.
    if (chosen == 3) return edits::SelectNumericLaw{edits::NumericLaw::Oscillator, node.id, 1};
    synth::NodeSpec copy = node;
    copy.oscillator_phase_law = chosen != 0 ? synth::AccuracyLaw::Accurate : synth::AccuracyLaw::LegacyF32;
    copy.oscillator_tuning_law = chosen >= 2 ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
    // Must be reset when stepping down from 3, or the replaced node would still read as 3.
    copy.oscillator_precision = synth::Numerics::Original;
    return edits::ReplaceNode{std::move(copy)};
}

std::optional<sound_design::SoundEdit> oscillator_construction_selector(ulvar::gui::Ui& ui, const synth::NodeSpec& node,
                                                                        float width) {
    const std::uint8_t current = oscillator_construction_index(node);
    static const std::array<kit::Segment, 2> kTiming{kit::Segment{"Timing: Original"},
                                                     kit::Segment{"Timing: Accurate"}};
    static const std::array<kit::Segment, 3> kPrecision{kit::Segment{"Precision: Original"},
                                                        kit::Segment{"Precision: Precise pitch"},
                                                        kit::Segment{"Precision: Native64"}};
    std::size_t timing = current != 0 ? 1 : 0;
    // Indices 0 and 1 both show the first segment; 2 and 3 show segments 1 and 2.
    std::size_t precision = current >= 2 ? current - 1 : 0;
    std::uint8_t chosen = current;
    // Each group as wide as its labels with the control's margins, as the kit
    // lays a segmented control out.
    const kit::SegmentedMetrics metrics = kit::segmented_metrics(kit::theme_for_ui(ui), kit::ControlSize::Auto);
    const ulvar::gui::FontId font{metrics.font_size, ulvar::gui::FontFamily::proportional()};
    const auto natural = [&](std::span<const kit::Segment> segments) {
        float total = 4.0f;
        // Labels 80 and 90 wide give 4 + 102 + 112 = 218.
        for (const kit::Segment& s : segments) total += kit::text_width(ui.painter(), s.label, font) + 22.0f;
        return total;
    };
    const float room = std::isfinite(width) ? std::min(width, ui.available_width()) : ui.available_width();
    const bool side_by_side = natural(kTiming) + ui.spacing().item_spacing.x + natural(kPrecision) <= room;
    const auto groups = [&](ulvar::gui::Ui& inner) {
        if (kit::segmented_control(inner, {.id_salt = 1}, timing, kTiming).changed) {
            chosen = construction_choice(current, static_cast<ConstructionButton>(timing));
        }
        if (kit::segmented_control(inner, {.id_salt = 2}, precision, kPrecision).changed) {
            // The offset of 2 relies on the precision buttons being numbered straight after the
            // two timing buttons.
            chosen = construction_choice(current, static_cast<ConstructionButton>(2 + precision));
        }
    };
    // The node id scopes the fixed salts 1 and 2, which would otherwise repeat for each oscillator
    // shown.
    ui.push_id(node.id.value, [&](ulvar::gui::Ui& row) {
        row.set_max_width(width);
        // The narrow layout stacks the two groups.
        if (side_by_side) {
            row.horizontal(groups);
        } else {
            row.vertical(groups);
        }
    });
    return construction_edit(node, chosen);
}

}  // namespace orrin::vale::workbench
