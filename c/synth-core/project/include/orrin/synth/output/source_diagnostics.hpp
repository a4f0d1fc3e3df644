// The failures that stopped sound rendering in a block, handed from the
// render thread to the one reader that words them for the user: a ring of
// numbered diagnostics and a status word saying which one is current.
// Publishing never blocks, locks, allocates or fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/instrument/contract/staged.hpp"
#include "orrin/synth/replacement/outcome.hpp"

namespace orrin::synth {

struct SourceFailure {
    std::uint64_t track = 0;
    std::uint64_t generation = 0;
    std::uint64_t host_offset = 0;
    StagedReport error;
    friend constexpr bool operator==(const SourceFailure&, const SourceFailure&) = default;
};

struct SourceDiagnostic {
    std::optional<SourceFailure> failure;
    std::uint64_t rendered_frames = 0;
    std::uint64_t sequence = 0;  // numbering from 1
    std::uint64_t start_frame = 0;
    std::uint64_t requested_frames = 0;
    friend constexpr bool operator==(const SourceDiagnostic&, const SourceDiagnostic&) = default;
};

// The reader pops `ring`; `status` is the word of current_word/settled_word.
struct SourceDiagnosticShared {
    explicit SourceDiagnosticShared(std::uint64_t capacity) : ring(capacity) {}
    sync::SpscRing<SourceDiagnostic> ring;
    std::atomic<std::int64_t> status{0};
};

// The render thread's end.
class SourceDiagnosticRing {
public:
    static constexpr std::uint64_t kCapacity = 8;

    static std::pair<SourceDiagnosticRing, std::shared_ptr<SourceDiagnosticShared>> create();

    // After each block: its observation, when it stopped, becomes the next
    // numbered diagnostic; a block that completed settles the word. A full
    // ring closes the hand-over (the word turns negative).
    void publish(std::uint64_t start_frame, std::uint64_t requested_frames, const RenderOutcome& outcome) noexcept;
    // A diagnostic is current: the block that failed has not been followed
    // by one that completed.
    bool failing() const noexcept;

private:
    explicit SourceDiagnosticRing(std::shared_ptr<SourceDiagnosticShared> shared) noexcept
        : shared_(std::move(shared)) {}

    std::shared_ptr<SourceDiagnosticShared> shared_;
    std::uint64_t count_ = 0;
    bool closed_ = false;
};

// "non-finite staged frame", "staged statistics saturated", or the report's
// kind and code.
std::string staged_report_text(const StagedReport& report);
// "track T generation G at host offset O: " and the error.
std::string source_failure_text(const SourceFailure& failure);

}  // namespace orrin::synth
