/*
 * Checks a patch before compilation and, on success, yields the tuning table prepared from it. One
 * entry point settles the schema version and returns a patch carrying it; the other tests feature
 * gates, limits, voice, glide and tuning, and last the uniqueness of node ids. Checking stops at
 * the first failure, so the order of the tests decides which error a faulty patch reports.
 */
#include "orrin/synth/modular/compile/validate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "orrin/synth/modular/patch/schema_gate.hpp"

namespace orrin::synth::compile {
namespace {

inline constexpr std::size_t kMaxNameBytes = 128;
inline constexpr std::size_t kMaxNodes = 128;
inline constexpr std::size_t kMaxCables = 512;
inline constexpr std::size_t kMaxMacros = 8;

// Rows of the feature table that patch validation checks, in its order; the
// phase-source law table takes the place of row 33, and row 34 comes last.
constexpr std::array<std::uint32_t, 10> kNewerRows{39, 38, 37, 36, 35, 32, 31, 30, 29, 28};

constexpr std::uint32_t first_schema_of(PhaseSourceLaw law) noexcept {
    switch (law) {
        case PhaseSourceLaw::LegacyPoint: return 1;
        case PhaseSourceLaw::Reconstructed20: return 32;
        case PhaseSourceLaw::Moment20: return 33;
    }
    // A value outside the enumeration gets the largest number, so any lower schema version
    // compares as too old for it.
    return UINT32_MAX;
}

std::unexpected<PatchError> invalid(std::string_view reason) {
    return std::unexpected(PatchError::invalid(std::string(reason)));
}

}  // namespace

// The caller's patch is left untouched; the version found by the gate check is written only into
// the returned copy.
Result<Patch, PatchError> validate_schema_gates(const Patch& patch) {
    auto version = check_schema_gates(patch);
    if (!version) return std::unexpected(PatchError::invalid(version.error().message()));
    Patch copy = patch;
    copy.schema_version = *version;
    return copy;
}

Result<tuning::PreparedTuning, PatchError> validate_precision(const Patch& patch) {
    if (auto refused = precision_gate_refusal(patch)) return invalid(*refused);
    for (std::uint32_t row : kNewerRows) {
        if (auto refused = feature_gate_refusal(patch, row)) return invalid(*refused);
    }
    // A patch at schema 31 with a Reconstructed20 node fails here because 31 < 32. Schema 0 fails
    // here too once there is a node, since even LegacyPoint needs 1, so the range test below is
    // reached with 0 only when the node list is empty.
    if (std::any_of(patch.nodes.begin(), patch.nodes.end(), [&](const NodeSpec& node) {
            return patch.schema_version < first_schema_of(node.phase_source_law);
        })) {
        return invalid("patch schema predates its phase-source reconstruction law");
    }
    if (auto refused = feature_gate_refusal(patch, 34)) return invalid(*refused);
    if (patch.control_memory && !patch.control_memory->is_valid()) {
        return invalid("invalid inactive global control memory");
    }
    if (patch.schema_version == 0 || patch.schema_version > kNewestPatchSchema) {
        return invalid(fmt::format("unsupported schema {}", patch.schema_version));
    }
    if (patch.name.size() > kMaxNameBytes) return invalid("name exceeds 128 bytes");
    // This limit also protects the fixed id array below, which has room for exactly kMaxNodes
    // entries.
    if (patch.nodes.empty() || patch.nodes.size() > kMaxNodes || patch.cables.size() > kMaxCables) {
        return invalid("expected 1..=128 nodes and at most 512 cables");
    }
    if (patch.macros.size() > kMaxMacros) return invalid("at most 8 macros");
    if (auto voice = patch.voice.validate(); !voice) return invalid(voice.error().message());
    if (patch.play_mode.mono && !patch.play_mode.mono->glide.is_valid()) {
        return invalid("invalid monophonic glide controls");
    }
    if (auto controls = patch.tuning_controls.validate(); !controls) {
        return std::unexpected(PatchError::tuning(controls.error().message()));
    }
    auto table = tuning::PreparedTuning::prepare(patch.tuning);
    if (!table) return std::unexpected(PatchError::tuning(table.error().message()));

    std::array<std::uint32_t, kMaxNodes> ids{};
    for (std::size_t i = 0; i < patch.nodes.size(); ++i) ids[i] = patch.nodes[i].id.value;
    // Only the filled part is sorted and searched, as the unused zeros behind it would look like
    // duplicates. Ids 7, 3, 7 sort to 3, 7, 7, and the equal neighbours reveal the repeat.
    const auto used = ids.begin() + static_cast<std::ptrdiff_t>(patch.nodes.size());
    std::sort(ids.begin(), used);
    if (std::adjacent_find(ids.begin(), used) != used) return invalid("duplicate node identity");
    return std::move(*table);
}

}  // namespace orrin::synth::compile
