// The live parameter values of one node in one voice: smoothers, effective
// values and change bits. Only moving parameters are stepped; a settled node
// costs two word tests per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/modular/nodes/controls/smoother_storage.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::synth {

class ModulationOverlay;

class NodeControls {
public:
    // Allocates every table at its planned size. `stored` must hold as many
    // values as the row plans ("complete control catalog") and as many as the
    // kind's catalog ("complete smoother catalog").
    static NodeControls build(NodeKind kind, const ParameterValueTable& stored, const NodeStorageRow& row, float rate);

    // Stores a finite target and marks the parameter changed (also when the
    // target is refused). Gives the value stored.
    MappingValue set_target(std::size_t index, MappingValue value) noexcept;
    // Binary64 for the binary64 and extended forms.
    MappingValue target(std::size_t index) const noexcept;
    double target_number(std::size_t index) const noexcept;

    // One step of every changed smoother, into `values` (or `wide_values`
    // for the wide update).
    void advance() noexcept;
    void advance_wide() noexcept;
    // Current values jump to the targets; every parameter is marked changed.
    void snap() noexcept;
    // Copies a control record of the same shape (checkpoint restore).
    void copy_from(const NodeControls& other) noexcept;

    bool settled() const noexcept { return (low_bits_ | summary_bits_) == 0; }

    const SmootherStorage& smoothers() const noexcept { return smoothers_; }
    std::span<const float> values() const noexcept { return values_; }
    std::span<float> values() noexcept { return values_; }
    const std::vector<double>* wide_values() const noexcept { return has_wide_ ? &wide_values_ : nullptr; }
    std::vector<double>* wide_values() noexcept { return has_wide_ ? &wide_values_ : nullptr; }
    std::span<const std::uint64_t> change_words() const noexcept { return change_words_; }
    std::uint64_t low_bits() const noexcept { return low_bits_; }
    std::uint64_t summary_bits() const noexcept { return summary_bits_; }

private:
    void mark_all_changed() noexcept;
    void copy_wide_into_values() noexcept;

    SmootherStorage smoothers_;
    std::vector<float> values_;
    std::vector<std::uint64_t> change_words_;
    std::vector<double> wide_values_;
    bool has_wide_ = false;
    std::uint64_t low_bits_ = 0;
    std::uint64_t summary_bits_ = 0;
};

}  // namespace orrin::synth
