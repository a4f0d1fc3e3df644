// The voice & performance window with its voice envelope and performance
// sections, the master pitch panel, and the exact field every continuous
// global control uses.
#pragma once

#include <string_view>

#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/signals/global_controls.hpp"

namespace orrin::vale::workbench {

inline constexpr float kGlobalFieldLabelsBesideWidth = 280.0f;

// One continuous control's exact field, recorded under `element`; its id
// carries the panel's counter, so a reopening discards a half-typed value.
// Single precision except the reference frequency. Sets the control in
// `edited` every frame.
void global_control_field(ulvar::gui::Ui& ui, GlobalControlsPanel& panel, std::string_view element,
                          synth::GlobalControl control, synth::GlobalControlState& edited, PanelOutput& output);

// The heading, the envelope's precision choice and the six envelope and
// gain fields (labels above them below 280 points), committed as one
// "Voice envelope" edit.
void voice_envelope_section(ulvar::gui::Ui& ui, const GlobalControlsDesign& design, GlobalControlsPanel& panel,
                            PanelOutput& output);

// The performance settings under the "Performance" heading: "Monophonic",
// and while it is checked the monophonic choices and the glide law's rate
// fields; committed as one "Performance law" edit.
void performance_controls_section(ulvar::gui::Ui& ui, const GlobalControlsDesign& design, GlobalControlsPanel& panel,
                                  PanelOutput& output);

// Transpose, fine tune and the reference override, committed as one
// "Master tuning" edit.
void master_pitch_panel(ulvar::gui::Ui& ui, const GlobalControlsDesign& design, GlobalControlsPanel& panel,
                        PanelOutput& output);

inline constexpr ulvar::gui::Vec2 kVoicePerformanceWindowSize{480.0f, 550.0f};

// The window's two sections' states, held by the application for its life.
struct VoicePerformancePanels {
    GlobalControlsPanel envelope;
    GlobalControlsPanel performance;
};

// The voice envelope section, a separator, the performance section.
void voice_performance_body(ulvar::gui::Ui& ui, const GlobalControlsDesign& design, VoicePerformancePanels& panels,
                            PanelOutput& output);

// "voice-performance-window", shown while `open`; closing it clears `open`.
void voice_performance_window(ulvar::gui::Context& ctx, const GlobalControlsDesign& design, bool& open,
                              VoicePerformancePanels& panels, PanelOutput& output);

}  // namespace orrin::vale::workbench
