// What the generator checks share: the step helpers and the evidence file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/app/acceptance_protocol.hpp"
#include "orrin/vale/app/acceptance_ui.hpp"

namespace orrin::vale::app::generators {

// A fixed failure text of a check.
AcceptanceStatus check_failed(std::string_view text);
// A harness error, passed on unchanged.
AcceptanceStatus ui_step(UiStatus status);
AcceptanceStatus click_each(AcceptanceUi& ui, std::initializer_list<std::string_view> ids);

const synth::Patch& current_design(const AppState& state);
std::uint64_t current_revision(const AppState& state);

// The cable a drag from output `from_port` of `from` to input `to_port` of
// `to` appends: scale 1 and offset 0 in binary32.
synth::Cable dragged_cable(std::uint32_t from, std::uint8_t from_port, std::uint32_t to, std::uint8_t to_port);

// One evidence member: integers, JSON floats, texts, integer arrays and
// cables in the patch document's form.
using EvidenceValue =
    std::variant<bool, std::uint64_t, double, std::string, std::vector<std::uint64_t>, std::vector<synth::Cable>>;
using Evidence = std::map<std::string, EvidenceValue, std::less<>>;
// Two-space pretty, keys in byte order, no final line feed; the file is
// created or truncated.
std::string evidence_text(const Evidence& evidence);
AcceptanceStatus write_evidence(const std::filesystem::path& path, const Evidence& evidence);

}  // namespace orrin::vale::app::generators
