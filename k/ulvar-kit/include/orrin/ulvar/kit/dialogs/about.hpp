// The information dialog: which product and build is running, a button that
// copies that summary, a details card, and a footer with the maker's line,
// two links and optional "Notices" and "Shortcuts" buttons. Presented on a
// bare, closable sheet while the caller keeps it open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/dialogs/release_settings.hpp"
#include "orrin/ulvar/kit/dialogs/surface/frame.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/ulvar/kit/dialogs/texts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

struct AboutFact {
    std::string_view label;
    std::string_view value;
    std::uint8_t monospace = 0;  // set: the value in the monospace family
};

struct AboutFolder {
    std::string_view label;
    std::string_view path;
};

struct AboutSpec {
    std::optional<AboutFolder> folder{};
    AboutIcon icon{};
    std::optional<std::string_view> edition{};
    std::optional<std::string_view> company{};
    std::string_view product_id{};
    std::string_view product_name{};
    std::string_view version{};
    std::string_view description{};  // empty: none
    std::span<const AboutFact> facts{};
    gui::Id id = gui::Id::from_raw(1);
    float width = 520.0f;
    bool show_notices = false;
    bool show_shortcuts = false;
};

// Caller content drawn at the end of the body, below a divider.
using AboutExtra = void (*)(gui::Ui&);

namespace about_dialog {

// Call once per frame while the dialog is open: 1 closed, 2 "Notices", 3
// "Shortcuts", 4 the folder button, 5 copied, 0 nothing.
DialogDecision show(const AboutSpec& spec, gui::Context& ctx, AboutExtra extra = nullptr);
// The same with the caller's texts and release settings.
DialogDecision show(const AboutSpec& spec, gui::Context& ctx, AboutExtra extra, const DialogTexts& texts,
                    const ReleaseSettings& settings);

// 520 for a width that is not finite, else at least 240.
float sheet_width(float width);
// The build's operating system and processor: "Linux · x86_64".
std::string_view platform_text();
// The edition (or the build channel), " · " and the platform.
std::string subtitle(const AboutSpec& spec, const DialogTexts& texts);
// A path in a home folder with the folder written as "~".
std::string display_path(std::string_view path);
// The footer row; the choice of a button pressed in this frame.
std::optional<DialogDecision> footer(gui::Ui& ui, const AboutSpec& spec, const DialogTexts& texts,
                                     const ReleaseSettings& settings);

}  // namespace about_dialog

// A small rounded text chip (the version chip); `icon` kNoIcon for none.
void dialog_chip(gui::Ui& ui, const Theme& theme, KitIcon icon, std::string_view text, std::uint8_t status, float phase,
                 bool pulsing);
// A quiet button that copies `text`; it shows "Copied" for 1.8 s after. True
// in the frame of a copy.
bool copy_button(gui::Ui& ui, gui::Id id, const DialogTexts& texts, std::string_view label, std::string_view text);
// A text link that opens `url` in a new tab.
void about_link(gui::Ui& ui, const Theme& theme, gui::Id id, std::string_view label, std::string_view url);
// The plain-text summary "Copy Info" copies, without a trailing line feed.
std::string copy_info_text(const AboutSpec& spec, const DialogTexts& texts);

}  // namespace orrin::ulvar::kit
