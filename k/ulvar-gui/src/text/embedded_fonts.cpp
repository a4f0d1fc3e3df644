// The core's default fonts, copied into the program at build time (the build
// passes each file's path; their licences are in fonts/LICENSES beside this
// library).
#include <cstdint>
#include <span>

#include "orrin/ulvar/gui/text/embed.hpp"
#include "orrin/ulvar/gui/text/font.hpp"

ORRIN_EMBED_FILE(orrin_gui_font_dejavu_sans, ORRIN_FONT_DEJAVU_SANS)
ORRIN_EMBED_FILE(orrin_gui_font_dejavu_sans_mono, ORRIN_FONT_DEJAVU_SANS_MONO)
ORRIN_EMBED_FILE(orrin_gui_font_noto_symbols_2, ORRIN_FONT_NOTO_SYMBOLS_2)

namespace orrin::ulvar::gui {

std::span<const std::uint8_t> embedded_dejavu_sans() {
    return {orrin_gui_font_dejavu_sans, orrin_gui_font_dejavu_sans_end};
}
std::span<const std::uint8_t> embedded_dejavu_sans_mono() {
    return {orrin_gui_font_dejavu_sans_mono, orrin_gui_font_dejavu_sans_mono_end};
}
std::span<const std::uint8_t> embedded_noto_symbols_2() {
    return {orrin_gui_font_noto_symbols_2, orrin_gui_font_noto_symbols_2_end};
}

}  // namespace orrin::ulvar::gui
