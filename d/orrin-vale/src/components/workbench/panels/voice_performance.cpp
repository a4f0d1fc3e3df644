/*
 * Draws the voice envelope, the performance settings and the master pitch controls, and passes on
 * what the user changes. Each of these sections projects a baseline state from the current patch,
 * lets its widgets write to a separate edited state, and ends by handing both to
 * global_controls_section. The patch is only read here. Number fields keep their pending input in
 * the panel, so the panel has to be synced with the design as well. The window stacks the envelope
 * and performance sections in a scroll area, while master pitch has its own entry point.
 */
#include "orrin/vale/workbench/panels/voice_performance.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "orrin/vale/workbench/panels/performance.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace gc = synth::global_controls;

namespace {

// One line of the envelope section: the name its field is recorded under, the catalogue key of its
// label and the control it edits.
struct EnvelopeRow {
    std::string_view element;
    std::string_view label;
    synth::GlobalControl control;
};

// The section draws the rows in this order. The labels are looked up when drawn, so the text here
// must match the catalogue's keys.
constexpr std::array<EnvelopeRow, 6> kEnvelopeRows{{
    {"voice-attack", "Attack (ms)", synth::GlobalControl::Attack},
    {"voice-decay", "Decay (ms)", synth::GlobalControl::Decay},
    {"voice-sustain", "Sustain (0–1)", synth::GlobalControl::Sustain},
    {"voice-release", "Release (ms)", synth::GlobalControl::Release},
    {"voice-velocity", "Velocity amount (0–1)", synth::GlobalControl::VelocityAmount},
    {"voice-gain", "Voice gain (linear)", synth::GlobalControl::VoiceGain},
}};

// A checkbox over a control that is on when not 0; toggling sets 1 or 0.
void global_control_toggle(gui::Ui& ui, std::string_view element, std::string_view label, synth::GlobalControl control,
                           synth::GlobalControlState& edited, PanelOutput& output, std::string_view hover = {}) {
    // Read from the edited state, not from the patch, so the box shows changes already made in
    // this pass.
    bool on = gc::value(edited, control) != 0.0;
    gui::Response response = gui::checkbox(ui, on, label);
    if (!hover.empty()) gui::on_hover_text(ui, response, hover);
    output.elements.record(element, response);
    // Written only on a change, so a stored value other than 0 and 1 that counts as on is not
    // turned into 1 just by being drawn.
    if (response.changed) (void)gc::set(edited, control, on ? 1.0 : 0.0);
}

// Draws the label as given, so callers pass text that has already been looked up in the catalogue.
void labelled_global_field(gui::Ui& ui, GlobalControlsPanel& panel, std::string_view label, std::string_view element,
                           synth::GlobalControl control, synth::GlobalControlState& edited, PanelOutput& output) {
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, label);
        global_control_field(row, panel, element, control, edited, output);
    });
}

}  // namespace

void global_control_field(gui::Ui& ui, GlobalControlsPanel& panel, std::string_view element,
                          synth::GlobalControl control, synth::GlobalControlState& edited, PanelOutput& output) {
    // The two master pitch controls have number settings of their own; the others derive theirs
    // from the control's law.
    const NumberFieldSettings settings = control == synth::GlobalControl::MasterTranspose
                                             ? NumberFieldSettings::master_transpose()
                                         : control == synth::GlobalControl::MasterFineTune
                                             ? NumberFieldSettings::master_fine_tune()
                                             : NumberFieldSettings::control_law(synth::ControlLaw::of(control));
    // The panel's counter is part of the key as well as an argument, and the label comes from the
    // control law even for the master controls.
    const NumberFieldKey key{element, panel.counter, synth::ControlLaw::of(control).label};
    double value = gc::value(edited, control);
    // The reference frequency is edited in double precision. The other controls go through a
    // float, which is widened again for the set below.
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
    // Comes before the fields are drawn, because they read their pending input and counter from
    // this panel.
    panel.sync_baseline(design);
    const synth::Patch& patch = design.session.current().patch()->document;
    const synth::GlobalControlState baseline = gc::project_state(patch);
    // A copy for the fields to write to; the baseline has to stay untouched so that the two can be
    // compared at the end.
    synth::GlobalControlState edited = baseline;
    const Catalog catalog = app_catalog(ui.ctx());
    ui.add_enabled_ui(!design.read_only, [&](gui::Ui& body) {
        gui::label(body, catalog.lookup("Voice envelope"), {.text_style = gui::TextStyle::Heading});
        const auto law = static_cast<std::uint8_t>(patch.voice_envelope_law);
        // The law is no part of the edited state: a choice pushes its own labelled edit at once,
        // apart from the comparison that ends the section.
        if (const auto chosen = envelope_precision_choice(body, "voice-envelope-law", law, output.elements)) {
            push_labelled_edit(
                output, "Voice envelope response",
                sound_design::edits::SelectPrecision{sound_design::edits::PrecisionChoice::VoiceEnvelopeLaw, *chosen});
        }
        // Measured once before the loop, so all the rows take the same arrangement: label beside
        // the field in a wide body, label above it in a narrow one.
        const bool beside = body.available_width() >= kGlobalFieldLabelsBesideWidth;
        for (const EnvelopeRow& row : kEnvelopeRows) {
            // Shared by both arrangements, so the element names and the controls stay the same
            // when the width changes.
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
    // Has to follow the rows, since edited holds this pass's changes only after they have been
    // drawn.
    global_controls_section(panel, design, output, "Voice envelope", baseline, edited);
}

void performance_controls_section(gui::Ui& ui, const GlobalControlsDesign& design, GlobalControlsPanel& panel,
                                  PanelOutput& output) {
    using synth::GlobalControl;
    const synth::Patch& patch = design.session.current().patch()->document;
    const synth::GlobalControlState baseline = gc::project_state(patch);
    const Catalog catalog = app_catalog(ui.ctx());
    // Handed to performance_section rather than called here, unlike in the other two sections,
    // which sync directly.
    const auto sync = [&](const PerformanceView&) { panel.sync_baseline(design); };
    const auto body = [&](gui::Ui& inner, synth::GlobalControlState& edited, const PerformanceView&) {
        global_control_toggle(inner, "performance-mono", catalog.lookup("Monophonic"), GlobalControl::PlayMode, edited,
                              output,
                              catalog.lookup("Changing polyphonic/monophonic mode reloads the sound; playing notes "
                                             "and tails stop."));
        // Play mode 0 is polyphonic, and the rows below apply to monophonic play only. The value
        // is read after the toggle, so an accepted tick brings up the rows in the same pass.
        if (gc::value(edited, GlobalControl::PlayMode) == 0.0) return;
        global_control_choice_row(inner, "performance-priority", "Note priority", GlobalControl::NotePriority, edited,
                                  output.elements);
        global_control_toggle(inner, "performance-legato", catalog.lookup("Legato"), GlobalControl::Legato, edited,
                              output, catalog.lookup("Keep the envelope running during overlapping notes."));
        global_control_choice_row(inner, "performance-velocity", "Legato velocity", GlobalControl::LegatoVelocity,
                                  edited, output.elements);
        global_control_choice_row(inner, "performance-glide-application", "Glide applies",
                                  GlobalControl::GlideApplication, edited, output.elements);
        global_control_choice_row(inner, "performance-glide-law", "Glide", GlobalControl::GlideLaw, edited,
                                  output.elements);
        // Limited before the cast, because converting a double that does not fit an int is
        // undefined.
        const double law = std::clamp(gc::value(edited, GlobalControl::GlideLaw), 0.0, 255.0);
        // std::clamp lets a NaN through, so it is caught here and counts as law 0. The cast drops
        // fractions: 2.7 becomes 2.
        const int glide = std::isnan(law) ? 0 : static_cast<int>(law);
        // Both laws share the two field ids; any other law has no rate fields.
        struct GlideRates {
            std::string_view rise_label, fall_label, note;
            GlobalControl rise, fall;
        };
        // Ordered by glide law minus one: law 1 uses the linear rates at index 0 and law 2 the
        // exponential ones at index 1.
        static constexpr std::array<GlideRates, 2> kRates{{
            {"Rise (semitones/s)", "Fall (semitones/s)", "Zero holds pitch in that direction.",
             GlobalControl::LinearGlideRise, GlobalControl::LinearGlideFall},
            {"Rise time constant (ms)", "Fall time constant (ms)", "A time constant is not a finite arrival time.",
             GlobalControl::ExponentialGlideRise, GlobalControl::ExponentialGlideFall},
        }};
        // Also guards the index below: law 0 would wrap round to a huge one, and law 3 would read
        // past the end.
        if (glide != 1 && glide != 2) return;
        const GlideRates& rates = kRates[static_cast<std::size_t>(glide - 1)];
        // The rise and fall fields keep their element names when the law changes; only the label
        // and the control behind them differ.
        labelled_global_field(inner, panel, catalog.lookup(rates.rise_label), "performance-glide-rise", rates.rise,
                              edited, output);
        labelled_global_field(inner, panel, catalog.lookup(rates.fall_label), "performance-glide-fall", rates.fall,
                              edited, output);
        gui::label(inner, catalog.lookup(rates.note), {.text_style = gui::TextStyle::Small});
    };
    // The body writes to the state it is given, and the result comes back by value, so the
    // baseline taken above remains the one to compare with.
    const synth::GlobalControlState edited =
        performance_section(ui, PerformanceView{patch, nullptr, design.read_only}, PerformanceHost{sync, body});
    global_controls_section(panel, design, output, "Performance law", baseline, edited);
}

void master_pitch_panel(gui::Ui& ui, const GlobalControlsDesign& design, GlobalControlsPanel& panel,
                        PanelOutput& output) {
    using synth::GlobalControl;
    // As in the envelope section, the panel is synced before any field uses it.
    panel.sync_baseline(design);
    const synth::GlobalControlState baseline = gc::project_state(design.session.current().patch()->document);
    synth::GlobalControlState edited = baseline;
    const Catalog catalog = app_catalog(ui.ctx());
    gui::label(ui, catalog.lookup("Master pitch"), {.text_style = gui::TextStyle::Heading});
    ui.add_enabled_ui(!design.read_only, [&](gui::Ui& body) {
        labelled_global_field(body, panel, catalog.lookup("Transpose (semitones)"), "tuning-transpose",
                              GlobalControl::MasterTranspose, edited, output);
        labelled_global_field(body, panel, catalog.lookup("Fine tune (cents)"), "tuning-fine",
                              GlobalControl::MasterFineTune, edited, output);
        global_control_toggle(body, "tuning-reference-enable", catalog.lookup("Override reference (Hz)"),
                              GlobalControl::OverrideReference, edited, output);
        // Tested after the toggle has written to edited, so the frequency field follows the box in
        // the same pass. While the override is off, no field is drawn and the frequency in edited
        // stays at its baseline.
        if (gc::value(edited, GlobalControl::OverrideReference) != 0.0) {
            global_control_field(body, panel, "tuning-reference-hz", GlobalControl::ReferenceFrequency, edited, output);
        }
        // Placed last in the body, after the toggle and the fields have written to edited.
        global_controls_section(panel, design, output, "Master tuning", baseline, edited);
    });
    gui::label(ui,
               catalog.lookup("Reference changes apply one common ratio; transpose and fine tune preserve the "
                              "authored key intervals."),
               {.text_style = gui::TextStyle::Small});
}

void voice_performance_body(gui::Ui& ui, const GlobalControlsDesign& design, VoicePerformancePanels& panels,
                            PanelOutput& output) {
    // Each section has a panel of its own, so their counters and pending input stay separate.
    voice_envelope_section(ui, design, panels.envelope, output);
    gui::separator(ui);
    performance_controls_section(ui, design, panels.performance, output);
}

void voice_performance_window(gui::Context& ctx, const GlobalControlsDesign& design, bool& open,
                              VoicePerformancePanels& panels, PanelOutput& output) {
    // A closed window draws nothing and records no element.
    if (!open) return;
    // The window gets open by pointer and can change it, so the caller's flag must outlive this
    // call.
    const auto shown =
        gui::Window(gui::id_of("voice-performance-window"), ui::app_key_text(ctx, "perform.voice"))
            .default_size(kVoicePerformanceWindowSize)
            .open(&open)
            .show(ctx, [&](gui::Ui& inner) {
                // Monophonic settings with a glide law outgrow the default height.
                gui::ScrollArea::vertical()
                    .id(gui::id_of(std::string_view("voice-performance-body")))
                    .auto_shrink(false, true)
                    .show(inner, [&](gui::Ui& body) { voice_performance_body(body, design, panels, output); });
            });
    // The result can be empty, so it is tested before its response is used.
    if (shown) output.elements.record("voice-performance-window", shown->response);
}

}  // namespace orrin::vale::workbench
