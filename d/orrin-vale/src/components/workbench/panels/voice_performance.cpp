#include "orrin/vale/workbench/panels/voice_performance.hpp"

#include <array>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace gc = synth::global_controls;

namespace {

struct EnvelopeRow {
    std::string_view element;
    std::string_view label;
    synth::GlobalControl control;
};

constexpr std::array<EnvelopeRow, 6> kEnvelopeRows{{
    {"voice-attack", "Attack (ms)", synth::GlobalControl::Attack},
    {"voice-decay", "Decay (ms)", synth::GlobalControl::Decay},
    {"voice-sustain", "Sustain (0–1)", synth::GlobalControl::Sustain},
    {"voice-release", "Release (ms)", synth::GlobalControl::Release},
    {"voice-velocity", "Velocity amount (0–1)", synth::GlobalControl::VelocityAmount},
    {"voice-gain", "Voice gain (linear)", synth::GlobalControl::VoiceGain},
}};

}  // namespace

void global_control_field(gui::Ui& ui, GlobalControlsPanel& panel, std::string_view element,
                          synth::GlobalControl control, synth::GlobalControlState& edited, PanelOutput& output) {
    const NumberFieldSettings settings = NumberFieldSettings::control_law(synth::ControlLaw::of(control));
    const NumberFieldKey key{element, panel.counter, synth::ControlLaw::of(control).label};
    double value = gc::value(edited, control);
    if (control == synth::GlobalControl::ReferenceFrequency) {
        number_field(ui, panel.pending, panel.counter, key, value, settings, output.elements);
    } else {
        auto single = static_cast<float>(value);
        number_field(ui, panel.pending, panel.counter, key, single, settings, output.elements);
        value = static_cast<double>(single);
    }
    // A refused value leaves the copy as it was, so nothing commits for it.
    (void)gc::set(edited, control, value);
}

void voice_envelope_section(gui::Ui& ui, const GlobalControlsDesign& design, GlobalControlsPanel& panel,
                            PanelOutput& output) {
    panel.sync_baseline(design);
    const synth::Patch& patch = design.session.current().patch()->document;
    const synth::GlobalControlState baseline = gc::project_state(patch);
    synth::GlobalControlState edited = baseline;
    const Catalog catalog = app_catalog(ui.ctx());
    ui.add_enabled_ui(!design.read_only, [&](gui::Ui& body) {
        gui::label(body, catalog.lookup("Voice envelope"), {.text_style = gui::TextStyle::Heading});
        const auto law = static_cast<std::uint8_t>(patch.voice_envelope_law);
        if (const auto chosen = envelope_precision_choice(body, "voice-envelope-law", law, output.elements)) {
            push_labelled_edit(
                output, "Voice envelope response",
                sound_design::edits::SelectPrecision{sound_design::edits::PrecisionChoice::VoiceEnvelopeLaw, *chosen});
        }
        const bool beside = body.available_width() >= kGlobalFieldLabelsBesideWidth;
        for (const EnvelopeRow& row : kEnvelopeRows) {
            const auto draw = [&](gui::Ui& line) {
                gui::label(line, catalog.lookup(row.label));
                global_control_field(line, panel, row.element, row.control, edited, output);
            };
            if (beside) {
                body.horizontal(draw);
            } else {
                body.vertical(draw);
            }
        }
    });
    global_controls_section(panel, design, output, "Voice envelope", baseline, edited);
}

}  // namespace orrin::vale::workbench
