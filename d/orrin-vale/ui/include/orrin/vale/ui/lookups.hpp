// Small lookups of the application's views: the built-in presets' ids and
// display names, a node's output port names, and the two failures of the
// acceptance checks.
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
    // The 28 in index order, as the menus list them.
    static std::span<const BuiltinPreset> all() noexcept;

    // The factory identifier ("init", ...), static text.
    static std::string_view id(BuiltinPreset preset) noexcept;
    // The English display name, also the catalog key.
    static std::string_view display_name(BuiltinPreset preset) noexcept;

private:
    std::uint8_t index_;
};

// The icon and opaque colour the factory sound menus draw beside a built-in
// preset, by its index.
struct FactorySound {
    std::uint16_t icon;
    ulvar::gui::Color32 colour;
};
extern const std::array<FactorySound, BuiltinPreset::kCount> FACTORY_SOUNDS;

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
