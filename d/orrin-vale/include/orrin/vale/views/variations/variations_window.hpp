// The "Variations" window: the seed, amount and count form, the control
// picker over the form's rows, and the generated batch with its actions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/variation_form.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

// What the window shows of a generated batch.
struct VariationBatchView {
    std::vector<std::size_t> change_counts;  // per candidate
    std::uint64_t seed = 0;
    std::uint32_t sample_rate = 0;
    bool current = false;     // the batch's baseline is the session's current entry
    std::string change_text;  // the selected candidate's changes, one per line
};

struct VariationsWindowInput {
    std::uint32_t preview_rate = 48000;
    std::uint8_t quality = 0;  // 0, 1, 2: X1, X2, X4
    bool busy = false;
    bool preview_running = false;
    std::optional<VariationBatchView> batch;
    // The design the rows' captions read their current values from; none draws no captions.
    const synth::Patch* design = nullptr;

    static VariationsWindowInput of(const AppState& state);
};

struct VariationsWindowOutput {
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
};

// "{param} · current {value} · {unit} · {scale}" (no unit part for a parameter without one); none when the
// design has no such module or parameter.
std::optional<std::string> variation_row_caption(const ulvar::kit::Catalog& catalog, const synth::Patch& design,
                                                 const synth::ParameterKey& key);
// The change lines of candidate `index` (none past the end), or the line
// saying it preserves the design when it changes nothing.
std::vector<std::string> variation_candidate_lines(std::span<const sound_design::VariationCandidate> candidates,
                                                   std::uint64_t index);

// "Preview: {rate} Hz · {quality} quality · {count} controls selected".
std::string variation_preview_line(ulvar::gui::Context& ctx, const VariationsWindowInput& input,
                                   const VariationForm& form);

void variations_window(ulvar::gui::Context& ctx, const VariationsWindowInput& input, VariationForm& form,
                       VariationsWindowOutput out);
// Syncs the rows with the design first; the View menu's flag opens the form.
void variations_window(ulvar::gui::Context& ctx, AppState& state, std::vector<AppAction>& actions);
void variations_window_body(ulvar::gui::Ui& ui, const VariationsWindowInput& input, VariationForm& form,
                            VariationsWindowOutput out);

}  // namespace orrin::vale::app
