// Small lookups of the application's views: the built-in presets' ids and
// display names, the slew mode's text, a node's output port names, and the
// two failures of the acceptance checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/ulvar/gui/geometry.hpp"

namespace orrin::vale::ui {

// One of the 28 built-in presets, by index.
class BuiltinPreset {
public:
    static constexpr std::uint8_t kCount = 28;
    // Stops the process for an index past the last preset.
    explicit BuiltinPreset(std::uint8_t index);
    std::uint8_t index() const noexcept { return index_; }
    static std::span<const BuiltinPreset> all() noexcept;

    // The factory identifier ("init", ...), static text.
    static std::string_view id(BuiltinPreset preset) noexcept;
    // The English display name, also the catalog key.
    static std::string_view display_name(BuiltinPreset preset) noexcept;

private:
    struct Unchecked {};
    constexpr BuiltinPreset(Unchecked, std::uint8_t index) : index_(index) {}
    std::uint8_t index_;
};

// A factory sound's row: its index (the built-in preset's), its factory
// identifier, the English display name (a worded catalog key), and the icon
// and opaque colour the factory library menu draws.
struct FactorySound {
    std::uint8_t index;
    std::string_view name;
    std::string_view display_name;
    std::uint16_t icon;
    ulvar::gui::Color32 colour;
};
extern const std::array<FactorySound, BuiltinPreset::kCount> FACTORY_SOUNDS;

// "Linear" or "Exponential".
std::string_view slew_mode_name(synth::SlewMode mode) noexcept;

// Writes the mode's text through the sink and returns what the sink returned.
template <class Sink>
decltype(auto) slew_mode_text(synth::SlewMode mode, Sink&& sink) {
    return std::forward<Sink>(sink)(slew_mode_name(mode));
}

// The names of the node's output ports at the indices, in their order; an
// index past its kind's list is skipped. Only the node's kind is read.
std::vector<std::string_view> output_port_names(std::span<const std::uint8_t> indices, const synth::NodeSpec& node);

enum class AcceptanceFailureKind : std::uint8_t { SavedSourceAbsent, ReplayRequestMissed };

// The failure side of an acceptance check, with its own text.
class AcceptanceFailure {
public:
    AcceptanceFailureKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return text_; }
    friend bool operator==(const AcceptanceFailure&, const AcceptanceFailure&) = default;

private:
    friend AcceptanceFailure saved_source_absent_error();
    friend AcceptanceFailure replay_request_missed_error();
    AcceptanceFailure(AcceptanceFailureKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    AcceptanceFailureKind kind_;
    std::string text_;
};

// Returned by the acceptance harness's saved-observation progress check and
// its replay-widget check.
AcceptanceFailure saved_source_absent_error();
AcceptanceFailure replay_request_missed_error();

}  // namespace orrin::vale::ui
