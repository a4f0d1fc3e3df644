/*
 * Draws the structure controls for one module and writes the result straight into the caller's
 * node kind. The section works on a copy of the settings, sends each field through the menus and
 * number fields of the topology panel, and rebuilds the kind when a value differs at the end.
 * Wavetables, spectra and samples are offered from the lists in the viewed patch. Number drafts
 * live in a cache the caller keeps between frames.
 */
#include "orrin/vale/workbench/panels/topology_section.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace {

// Keeps the order of the patch's list, which becomes the order of the menu rows. An empty list
// gives a menu without rows.
template <class Assets>
std::vector<std::uint32_t> asset_ids(const Assets& assets) {
    std::vector<std::uint32_t> ids;
    ids.reserve(assets.size());
    for (const auto& asset : assets) ids.push_back(asset.id);
    return ids;
}

void comb_pitch_row(gui::Ui& ui, const TopologyView& view, synth::NodeKind::Settings& settings,
                    NumberFieldCache& drafts, NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    // A draft belongs to the revision it was typed under. Once the patch has moved on, the old
    // text is dropped so that it can't be committed over a newer value.
    if (drafts.present() && drafts.owner() != view.revision) drafts.reset();
    ui.horizontal([&](gui::Ui& row) {
        gui::Response label = gui::label(row, catalog.lookup(kCombLowestPitchLabel));
        gui::on_hover_text(row, label, catalog.lookup(kCombLowestPitchHover));
        // Typed as a number in range; whole hertz are stored.
        NumberFieldSettings field = NumberFieldSettings::comb_lowest_pitch();
        // Replaces the check alone; the other settings from comb_lowest_pitch stay in force.
        field.check = NumberFieldSettings::ranged(true, 20.0, 1000.0).check;
        double value = settings.frequency;
        const double before = value;
        gui::Response r = number_field(row, drafts, view.revision, {"topology-comb-minimum", view.module, {}}, value,
                                       field, elements);
        gui::on_hover_text(row, r, catalog.lookup(kCombLowestPitchFieldHover));
        // The stored frequency is touched only after a real change. A committed 82.9 is stored as
        // 82.
        if (value != before) settings.frequency = comb_lowest_pitch_value(value);
    });
}

std::uint8_t kind_count(gui::Ui& ui, NumberFieldCache& drafts, std::string_view label, std::uint8_t current,
                        std::uint8_t maximum, std::uint32_t module, NamedElementList& elements) {
    return topology_count_field(ui, drafts, label, current, maximum, module, elements);
}

std::uint32_t asset_choice(gui::Ui& ui, std::string_view label, std::uint32_t current,
                           const std::vector<std::uint32_t>& ids, NamedElementList& elements) {
    return source_bank_menu(ui, label, current, ids, elements);
}

}  // namespace

// Turns any double into a value that fits 16 bits: 440.9 gives 440, -3 gives 0 and 70000 gives
// 65535. NaN is caught first because clamp would let it through, and converting it to an integer
// is undefined.
std::uint16_t comb_lowest_pitch_value(double committed) noexcept {
    if (std::isnan(committed)) return 0;
    return static_cast<std::uint16_t>(std::trunc(std::clamp(committed, 0.0, 65535.0)));
}

// Takes the count from the spectrum's first frame. There is no answer when the id is unknown, the
// spectrum has no frames or its first frame is empty.
std::optional<std::uint8_t> spectrum_partial_count(const synth::Patch& design, std::uint32_t spectrum) {
    const auto found = std::find_if(design.spectra.begin(), design.spectra.end(),
                                    [&](const synth::SpectrumSpec& s) { return s.id == spectrum; });
    if (found == design.spectra.end() || found->frames.empty() || found->frames.front().empty()) return std::nullopt;
    // The limit is at least 1 and is capped at 255 below, so the cast can't wrap. If the kind's
    // maximum were 64, a frame of 100 partials would give 64.
    const std::size_t limit = std::max<std::size_t>(synth::count_maximum(synth::NodeKindCode::SpectralMorph), 1);
    return static_cast<std::uint8_t>(std::min(found->frames.front().size(), std::min<std::size_t>(limit, 255)));
}

std::string authored_partials_text(const Catalog& catalog, std::uint8_t partials) {
    const std::string number = fmt::format("{}", partials);
    const ulvar::kit::MessageArg args[] = {{"count", number}};
    return ulvar::kit::catalog_format::format_message(catalog.lookup(kAuthoredPartials), args);
}

// Settings flow from kind into s, through the controls, and back into kind in the same call.
// Unlike module_topology_picker this produces no edit and has no editable flag, so the caller has
// to notice the changed kind.
void module_topology_section(gui::Ui& ui, const TopologyView& view, synth::NodeKind& kind, NumberFieldCache& drafts,
                             NamedElementList& elements) {
    using K = synth::NodeKindCode;
    const K code = kind.code();
    synth::NodeKind::Settings s = kind.settings();
    const std::uint32_t id = view.module;
    const synth::Patch& design = view.design;
    switch (code) {
        case K::Oscillator:
        case K::SyncOscillator:
            s.choice = topology_choice(ui, "Waveform", s.choice, waveform_entries(), id, elements);
            break;
        case K::CombResonator:
            s.choice = comb_mode_help(ui, s.choice, id, elements);
            comb_pitch_row(ui, view, s, drafts, elements);
            break;
        case K::Unison:
            // The count limits in this switch are literals, while module_topology_picker asks
            // synth::count_maximum. A changed limit has to be carried over here by hand.
            s.count = kind_count(ui, drafts, "Oscillators", s.count, 16, id, elements);
            s.choice = topology_choice(ui, "Waveform", s.choice, waveform_entries(), id, elements);
            break;
        case K::Additive: s.count = kind_count(ui, drafts, "Partials", s.count, 64, id, elements); break;
        case K::Wavetable:
            s.asset = asset_choice(ui, "Wavetable", s.asset, asset_ids(design.wavetables), elements);
            break;
        case K::Lfo: s.choice = topology_choice(ui, "Shape", s.choice, lfo_shape_entries(), id, elements); break;
        case K::Filter:
            s.choice = topology_choice(ui, "Filter mode", s.choice, filter_mode_entries(), id, elements);
            break;
        case K::LadderFilter:
            s.choice = topology_choice(ui, "Ladder mode", s.choice, ladder_mode_entries(), id, elements);
            break;
        case K::Math:
            s.choice = topology_choice(ui, "Operation", s.choice, math_operation_entries(), id, elements);
            break;
        case K::ColoredNoise:
        case K::PhysicalNoise: s.count = kind_count(ui, drafts, "Sections", s.count, 32, id, elements); break;
        case K::SampleHoldBank:
        case K::TriggerDelay: s.count = kind_count(ui, drafts, "Channels", s.count, 32, id, elements); break;
        case K::Slew: s.choice = topology_choice(ui, "Slew mode", s.choice, slew_mode_entries(), id, elements); break;
        case K::SequentialSwitch: s.count = kind_count(ui, drafts, "Channels", s.count, 16, id, elements); break;
        case K::ControlSequencer: s.count = kind_count(ui, drafts, "Steps", s.count, 32, id, elements); break;
        case K::FunctionGenerator:
            s.count = kind_count(ui, drafts, "Segments", s.count, 64, id, elements);
            s.choice = topology_choice(ui, "Function mode", s.choice, function_mode_entries(), id, elements);
            break;
        case K::SpectralMorph: {
            const std::uint32_t before = s.asset;
            s.asset = asset_choice(ui, "Spectrum", s.asset, asset_ids(design.spectra), elements);
            // The count follows the spectrum and has no field of its own. It is renewed only when
            // another spectrum is picked, and the old count stays if the new one yields none. The
            // label below is drawn afterwards and so shows the new count in the same frame.
            if (s.asset != before) {
                if (const auto partials = spectrum_partial_count(design, s.asset)) s.count = *partials;
            }
            gui::label(ui, authored_partials_text(app_catalog(ui.ctx()), s.count));
            s.choice = topology_choice(ui, "Interpolation", s.choice, interpolation_entries(), id, elements);
            break;
        }
        case K::SamplePlayer: s.asset = asset_choice(ui, "Sample", s.asset, asset_ids(design.samples), elements); break;
        case K::Granular:
            s.asset = asset_choice(ui, "Sample", s.asset, asset_ids(design.samples), elements);
            s.count = kind_count(ui, drafts, "Grains", s.count, 64, id, elements);
            break;
        // Other kinds have no controls here, and their kind is left untouched.
        default: return;
    }
    // kind has not been written yet, so this still reads the settings from before the controls
    // ran. Choice, count, frequency and asset are the fields the cases above can change; a case
    // that edits another field needs it added to this comparison, or its change is lost.
    const auto before = kind.settings();
    if (s.count != before.count || s.choice != before.choice || s.frequency != before.frequency ||
        s.asset != before.asset) {
        kind = synth::NodeKind::with(code, s);
    }
}

}  // namespace orrin::vale::workbench
