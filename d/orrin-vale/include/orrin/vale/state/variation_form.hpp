// The variations window's typed inputs: seed, amount, count, the control rows
// built from the design's modules, and their parse into a variation request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/variation/request/request.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::vale::app {

// What decides a module's parameter list: its id, kind and the kind's
// configuration values.
struct VariationModuleKey {
    std::uint32_t module = 0;
    synth::NodeKindCode kind{};
    std::vector<std::int64_t> configuration;
    friend bool operator==(const VariationModuleKey&, const VariationModuleKey&) = default;
};

// One catalog parameter of a module, as the rows are built from it.
struct VariationParameter {
    synth::ParameterId id;
    std::string canonical_name;
    std::string label;  // the catalog label
    float minimum = 0.0f;
    std::optional<float> maximum;
    bool capped_by_rate = false;  // the catalog caps the maximum by the sample rate
};

struct VariationModule {
    VariationModuleKey key;
    std::string kind_name;
    std::vector<VariationParameter> parameters;  // in catalog order
};

struct VariationControlRow {
    std::string label;  // "#{id} · {kind} · {parameter label}"
    synth::ParameterKey key;
    bool vary = false;
    std::string minimum;
    std::string maximum;
    std::string search;  // lower-case label, a space, the canonical name
};

struct VariationSnapshotRow {
    std::uint32_t module = 0;
    synth::ParameterId parameter;
    bool vary = false;
    std::string minimum;
    std::string maximum;
    friend bool operator==(const VariationSnapshotRow&, const VariationSnapshotRow&) = default;
};

struct VariationFormSnapshot {
    std::string seed;
    std::string amount;
    std::string candidates;
    std::vector<VariationSnapshotRow> rows;
    std::uint32_t sample_rate = 0;
};

struct VariationForm {
    std::string seed = "1";
    std::string amount = "0.5";
    std::string candidates = "4";
    std::vector<VariationControlRow> rows;
    std::vector<VariationModuleKey> keys;
    std::string filter;
    bool open = false;
    // The selected candidate, and a click on one not yet taken by the batch.
    std::uint64_t selected = 0;
    std::optional<std::uint64_t> pending_selection;

    static VariationForm make_default() { return {}; }
    void sync_controls(std::span<const VariationModule> modules, std::uint32_t preview_rate);
    Result<sound_design::VariationRequest, std::string> parse_request(std::uint32_t preview_rate) const;
    VariationFormSnapshot snapshot(std::uint32_t preview_rate) const;
    static bool snapshot_equals(const VariationFormSnapshot& a, const VariationFormSnapshot& b);
    void restore_request(std::span<const VariationModule> modules, const sound_design::VariationRequest& request,
                         std::uint32_t preview_rate);
};

// The shortest decimal text that reads back as `value`, without an exponent.
std::string variation_number_text(float value);
// The maximum a rate-capped parameter may take at `rate`: 0.45 × rate within
// 8000..=384000 Hz.
float variation_rate_cap(std::uint32_t rate);

// The filter's terms (lower case, cut at White_Space); no terms list every row.
std::vector<std::string> variation_filter_terms(std::string_view filter);
bool variation_row_listed(const VariationControlRow& row, const std::vector<std::string>& terms);
// The candidate shown selected: the index clamped to the last one.
std::uint64_t variation_selected_candidate(std::uint64_t index, std::size_t count);

}  // namespace orrin::vale::app
