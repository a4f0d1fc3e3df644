// What the session knows of the signals the user selected: the target the GUI
// asks for, the state shown for it and the newest matching packet. The worker
// replaces the whole record; the GUI copies it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/observation/selection.hpp"

namespace orrin::service {

using synth::ObservationError;
using synth::ObservationSelection;

// Kinds 0 to 11 carry an ObservationError of the same number.
class ObservationState {
public:
    enum class Kind : std::uint8_t {
        Stopped = 12,
        Off = 13,
        AwaitingDesign = 14,
        AwaitingBlock = 15,
        Observing = 16,
        Reported = 17,
    };

    constexpr ObservationState() noexcept = default;
    constexpr ObservationState(Kind kind) noexcept : code_(static_cast<std::uint8_t>(kind)) {}
    static ObservationState error(ObservationError error) noexcept {
        ObservationState state;
        state.code_ = static_cast<std::uint8_t>(error.kind());
        state.error_ = error;
        return state;
    }

    std::uint8_t code() const noexcept { return code_; }
    const std::optional<ObservationError>& error() const noexcept { return error_; }

    // Kinds compare alone, except that a rate mismatch, a graph change and a
    // probe error compare their details too.
    friend bool operator==(const ObservationState& a, const ObservationState& b) noexcept {
        if (a.code_ != b.code_) return false;
        if (a.code_ == 2 || a.code_ == 7 || a.code_ == 11) return a.error_ == b.error_;
        return true;
    }

private:
    std::uint8_t code_ = static_cast<std::uint8_t>(Kind::Off);
    std::optional<ObservationError> error_;
};

// A selection with the compiled patch it was made for.
struct ObservationTarget {
    ObservationSelection selection;
    synth::compile::CompiledPatchHandle compiled;

    // Equal selections naming the same compiled handle.
    bool same_target(const ObservationTarget& other) const noexcept {
        return selection == other.selection && compiled.same_block(other.compiled);
    }
};

// A selection made while a replay plays, for the observation it was made on.
struct ReplaySelection {
    std::uint64_t observation_id = 0;
    ObservationSelection selection;
    friend bool operator==(const ReplaySelection&, const ReplaySelection&) = default;
};

// One packet of the render side with the request it answers.
struct ObservationPacket {
    synth::ObservationRecord record;
    std::uint64_t request_id = 0;
    std::uint64_t sequence = 0;
};

// The compiled patches a replay plays, by track and generation: generation 0
// is the scene's patch of the track, generation n its n-th replacement. A
// track that plays no modular instrument has no patch.
struct ReplaySource {
    using PatchList = std::vector<std::optional<synth::compile::CompiledPatchHandle>>;

    // Per track: the scene's patch.
    std::shared_ptr<const PatchList> scene;
    // Per track: the patches of its replacements, in order.
    std::shared_ptr<const std::vector<PatchList>> replacements;
    std::uint64_t stream = 0;
    std::uint64_t project_value = 0;

    // None when the track or the generation is out of range.
    std::optional<synth::compile::CompiledPatchHandle> patch(std::uint8_t track, std::uint64_t generation) const;
};

// The output's observation clock as the worker last read it.
struct ObservationClock {
    std::uint64_t frame = 0;
    std::uint32_t sample_rate = 0;
    friend bool operator==(const ObservationClock&, const ObservationClock&) = default;
};

// What a replay shows beside its observation: its reader's rate and whether
// its end is known, its position (at most its end), the project's value and
// a render figure.
struct ReplayInfo {
    std::uint32_t sample_rate = 0;
    bool end_known = false;
    std::uint64_t position = 0;
    std::uint64_t project_value = 0;
    std::uint64_t render_figure = 0;
    // The source's frames rendered and the output's frames played, of the
    // take's total; the output frames it missed; the source has ended.
    std::uint64_t source_frames = 0;
    std::uint64_t output_frames = 0;
    std::uint64_t total_frames = 0;
    std::uint64_t missing_output_frames = 0;
    bool source_complete = false;
    friend bool operator==(const ReplayInfo&, const ReplayInfo&) = default;
};

inline constexpr std::size_t kObservationHistoryPackets = 256;

struct SessionObservation {
    std::optional<ObservationClock> clock;
    std::optional<ObservationPacket> packet;
    std::string caption;
    std::optional<ReplaySource> replay_source;
    std::optional<ReplayInfo> replay_info;
    std::optional<ObservationSelection> selection;
    ObservationState state;
    std::uint64_t observation_id = 0;
    std::uint64_t request_id = 0;
    std::optional<synth::compile::CompiledPatchHandle> compiled;
    std::uint64_t generation = 0;
    // Values received for the current selection (the signal history's counters).
    std::uint64_t history_count = 0;
    // The packets of the current selection, oldest first, at most the newest
    // 256; emptied with the count (a new selection, design or generation, and
    // on close). Shared by every copy; none while empty.
    std::shared_ptr<const std::deque<ObservationPacket>> history;

    // The selection this observation serves, with its identity, so a worker
    // keeps observing what the GUI chose; none when nothing is selected.
    std::optional<ReplaySelection> source_selection() const {
        if (!selection || selection->kind == ObservationSelection::kNothing) return std::nullopt;
        return ReplaySelection{observation_id, *selection};
    }
};

}  // namespace orrin::service
