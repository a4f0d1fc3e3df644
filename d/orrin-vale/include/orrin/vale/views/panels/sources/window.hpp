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
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::views {

inline constexpr std::uint64_t kMaxSpectralFrames = 64;
inline constexpr std::size_t kWavetablePlotPoints = workbench::kWaveformPoints;  // the frame plot's

// One per application state; not persisted.
struct SourcesWindowState {
    // Owned by the key of the current design document.
    workbench::NumberFieldCache number_cache;
    std::uint64_t frame_size = 2048;
    std::uint64_t frame_index = 0;  // shared by the wavetable and spectra tabs
    std::uint64_t point_index = 0;
    std::uint64_t partial_index = 0;
    std::uint32_t sample_bank = 0;
    std::uint32_t wavetable_bank = 0;
    std::uint32_t spectrum_bank = 0;
    float import_root_hz = 440.0f;
    bool open = false;
    std::uint8_t import_edge = 0;       // 0 clamp, 1 periodic
    std::uint8_t import_reduction = 0;  // 0 ordered, 1 balanced
    std::uint8_t tab = 0;               // 0 samples, 1 wavetables, 2 spectra
    std::uint8_t source_channel = 0;    // 0 left, 1 right, 2 mean
    // Buffers refilled each frame and kept, so a settled frame allocates
    // nothing for its texts, bank list or plot.
    struct Kept {
        std::vector<std::uint32_t> bank_ids;
        workbench::BankMenuTexts bank_menu;
        std::string frame_size;
        std::string channel;
        std::string summary;
    } kept;
};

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
