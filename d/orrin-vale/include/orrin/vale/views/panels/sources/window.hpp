// The source banks window of the standalone application: one tab each for
// the design's sample, wavetable and spectral banks. Imports are recorded as
// file import actions, every change of a bank as one labelled design edit;
// nothing changes while it draws.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::views {

inline constexpr std::uint64_t kMaxSpectralFrames = 64;
inline constexpr std::size_t kWavetablePlotPoints = workbench::kWaveformPoints;  // the frame plot's

// The number cache's owner for a document: the first bytes of its digest.
std::uint64_t document_key(const sound_design::SoundDocument& document) noexcept;

// "{frames} frames · {rate} Hz · {channels} channels · {seconds} s · {scalars}
// source scalars", seconds with 6 decimals (English form).
std::string sample_summary_text(ulvar::gui::Context& ctx, const synth::SampleSpec& sample);

void sample_reduction_tab(ulvar::gui::Ui& ui, const sound_design::EditSession& session, SourcesWindowState& state,
                          app::PanelFrameLists out);
void wavetable_source_tab(ulvar::gui::Ui& ui, const sound_design::EditSession& session, SourcesWindowState& state,
                          app::PanelFrameLists out);
void spectral_source_tab(ulvar::gui::Ui& ui, const sound_design::EditSession& session, SourcesWindowState& state,
                         app::PanelFrameLists out);

// Drawn while `state.open`; its close button clears it. `preparing`: a
// source import is being prepared, and the tab bodies are disabled.
void sources_window(ulvar::gui::Context& ctx, const sound_design::EditSession& session, bool preparing,
                    SourcesWindowState& state, app::PanelFrameLists out);

}  // namespace orrin::vale::views
