// The per-frame update: engine news into the state, the whole window built,
// then the recorded actions applied, then the computer-keyboard piano.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kEngineText = "{voices} voices · {rate} Hz";

// `close_requested`: the shell reports the window's close button or the
// window manager's close in this frame.
void frame_update(AppState& state, ulvar::gui::Context& ctx, bool close_requested = false);

// The window's regions and windows of one pass, recording their actions into `actions`.
void root_layout(ulvar::gui::Context& ctx, const FrameView& view, AppState& state, std::vector<AppAction>& actions);

// The bottom bar with the status text on one side and the engine text (none when
// empty) on the other; the content's rectangle within the panel's.
ulvar::gui::InnerResponse<ulvar::gui::Rect> status_bar(ulvar::gui::Context& ctx, std::string_view status,
                                                       std::string_view engine);

// The MIDI note of a computer-keyboard key at octave 0; none for other keys.
std::optional<std::uint8_t> piano_key_note(ulvar::gui::Key key);

// The engine text of a snapshot in the context's interface language: "" unless
// running. Into `out`, keeping its storage, so that the frame's view allocates
// only when the text grows.
void engine_text_into(std::string& out, ulvar::gui::Context& ctx, const service::PlaybackSnapshot& snapshot);
inline std::string engine_text(ulvar::gui::Context& ctx, const service::PlaybackSnapshot& snapshot) {
    std::string out;
    engine_text_into(out, ctx, snapshot);
    return out;
}

}  // namespace orrin::vale::app
