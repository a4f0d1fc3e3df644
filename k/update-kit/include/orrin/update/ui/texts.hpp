// The update dialog's own texts: one complete record per interface language,
// chosen from the UI kit's active language whenever they are asked for.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrin::ulvar::gui {
class Context;
}

namespace orrin::update {

struct UpdateTexts {
    std::string_view title;
    std::string_view automatic_label;
    std::string_view check;
    std::string_view checking;
    std::string_view up_to_date;
    std::string_view new_version;
    std::string_view download;
    std::string_view downloading;
    std::string_view show_installer;
    std::string_view install;
    std::string_view preparing;
    std::string_view ready;
    std::string_view incomplete;
};

// The record of a kit language byte; 10 (none set) and unknown bytes give English.
const UpdateTexts& update_texts_for(std::uint8_t language);
// The record of the kit's active language.
const UpdateTexts& update_texts(ulvar::gui::Context& ctx);

}  // namespace orrin::update
