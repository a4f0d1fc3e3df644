// The kit's general one-line text input: optional leading icon, prefix and
// suffix, a validation state that colours the border and can add a message
// row, and a secret mode with an eye toggle that reveals the text. Between
// frames it keeps only the revealed flag and its focus animation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/control_size.hpp"

namespace orrin::ulvar::kit {

struct FieldState {
    enum class Kind : std::uint8_t { Plain = 0, Valid = 1, Caution = 2, Invalid = 3 };
    Kind kind = Kind::Plain;
    std::string_view message{};  // read for Caution and Invalid

    static constexpr FieldState plain() { return {}; }
    static constexpr FieldState valid() { return {Kind::Valid, {}}; }
    static constexpr FieldState caution(std::string_view message) { return {Kind::Caution, message}; }
    static constexpr FieldState invalid(std::string_view message) { return {Kind::Invalid, message}; }
};

struct TextFieldOptions {
    FieldState state{};
    std::optional<float> width{};      // 260 when absent
    std::optional<float> height{};     // by `size` when absent
    std::optional<float> font_size{};  // by `size` when absent
    std::optional<float> inset{};      // 10 when absent
    std::uint64_t id_salt = 0;
    std::string& text;
    std::string_view placeholder{};
    std::string_view reveal_label{};
    std::string_view conceal_label{};
    std::optional<std::string_view> accessible_label{};
    std::optional<std::string_view> prefix{};
    std::optional<std::string_view> suffix{};
    bool secret = false;
    bool monospace = false;  // also half a point smaller
    ControlSize size = ControlSize::Auto;
    KitIcon leading_icon = kNoIcon;
};

// The inner text input's response.
gui::Response text_field(gui::Ui& ui, const TextFieldOptions& options);

}  // namespace orrin::ulvar::kit
