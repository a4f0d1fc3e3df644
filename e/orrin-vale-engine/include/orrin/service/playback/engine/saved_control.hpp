// Saved controls: edits of a playing saved performance travel from a client
// to the engine worker as one command at a time, and each carries a one-shot
// reply slot. The worker writes exactly one terminal reply; the client polls
// without ever waiting.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/synth/project/output/buffered/control.hpp"

namespace orrin::service {

namespace detail {
// Shared by one publisher and one reader. The count says who still holds it.
template <class T>
struct ReplyCell {
    std::atomic<std::uint32_t> holders{2};
    std::optional<T> value;
};

// Drops one reference; the last holder frees the cell.
template <class T>
void release_reply_cell(ReplyCell<T>* cell) noexcept {
    // Acq_rel: the writer's value happens before whoever frees or reads it.
    if (cell->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete cell;
}
}  // namespace detail

template <class T>
class ReplyReader;

template <class T>
class ReplyPublisher {
public:
    ReplyPublisher(ReplyPublisher&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ReplyPublisher& operator=(ReplyPublisher&&) = delete;
    ReplyPublisher(const ReplyPublisher&) = delete;
    ~ReplyPublisher() {
        if (cell_) detail::release_reply_cell(cell_);
    }

    // Writes the reply and lets go of the slot in one step, so the reader
    // sees the value at once.
    void publish_once(T reply) && {
        detail::ReplyCell<T>* cell = std::exchange(cell_, nullptr);
        check(cell != nullptr && !cell->value.has_value(), "the unique reply publisher writes exactly once");
        cell->value.emplace(std::move(reply));
        detail::release_reply_cell(cell);
    }

private:
    template <class U>
    friend std::pair<ReplyPublisher<U>, ReplyReader<U>> reply_slot();
    explicit ReplyPublisher(detail::ReplyCell<T>* cell) noexcept : cell_(cell) {}
    detail::ReplyCell<T>* cell_;
};

// What a poll finds: nothing yet, the reply, or a publisher that went without one.
template <class T>
struct ReplyPoll {
    enum Kind : std::uint8_t { Pending, Reply, Ended };
    Kind kind = Pending;
    std::optional<T> reply;
};

template <class T>
class ReplyReader {
public:
    ReplyReader(ReplyReader&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ReplyReader& operator=(ReplyReader&&) = delete;
    ReplyReader(const ReplyReader&) = delete;
    ~ReplyReader() {
        if (cell_) detail::release_reply_cell(cell_);
    }

    // Never waits. A reply is seen exactly once, and only after the publisher let go.
    ReplyPoll<T> poll_slot() {
        if (!cell_) return {};
        std::uint32_t alone = 1;
        // Acquire: the publisher's write of the value is visible once its reference is gone.
        if (!cell_->holders.compare_exchange_strong(alone, 0, std::memory_order_acquire)) return {};
        std::unique_ptr<detail::ReplyCell<T>> cell(std::exchange(cell_, nullptr));
        if (!cell->value) return {ReplyPoll<T>::Ended, std::nullopt};
        return {ReplyPoll<T>::Reply, std::move(cell->value)};
    }

private:
    template <class U>
    friend std::pair<ReplyPublisher<U>, ReplyReader<U>> reply_slot();
    explicit ReplyReader(detail::ReplyCell<T>* cell) noexcept : cell_(cell) {}
    detail::ReplyCell<T>* cell_;
};

template <class T>
std::pair<ReplyPublisher<T>, ReplyReader<T>> reply_slot() {
    auto* cell = new detail::ReplyCell<T>();
    return {ReplyPublisher<T>(cell), ReplyReader<T>(cell)};
}

// The handle a command presents; compared by identity only.
struct SavedSourceToken {};
using SourceToken = std::shared_ptr<const SavedSourceToken>;

// The four values that identify one saved update at every step.
struct SavedUpdateIdentity {
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
    std::uint64_t stream = 0;
    std::uint64_t audio_request = 0;
    friend bool operator==(const SavedUpdateIdentity&, const SavedUpdateIdentity&) = default;
};

// The saved source's control handles and the control request identity it reserved.
struct PreparationCapability {
    synth::ControlPlan plan;
    SavedUpdateIdentity identity;
};
using PreparationReply = std::variant<PreparationCapability, std::string>;

namespace submission {
struct Applied {
    std::uint64_t control_request = 0;
    std::array<std::uint64_t, 3> completion{};
    SavedUpdateIdentity identity;
};
struct Refused {
    SavedUpdateIdentity identity;
    std::uint64_t control_request = 0;
    std::string message;
};
struct Failed {
    SavedUpdateIdentity identity;
    std::uint64_t control_request = 0;
    std::string message;
};
}  // namespace submission
using SubmissionReply = std::variant<submission::Applied, submission::Refused, submission::Failed>;

struct SavedControlRequest {
    SourceToken source_token;
    SourceToken successor_token;
    std::unique_ptr<synth::ControlRequest> plan;
    SavedUpdateIdentity identity;

    std::uint64_t control_request() const noexcept { return plan ? plan->id : 0; }
};

namespace saved_control {
struct Prepare {
    SourceToken source_token;
    ReplyPublisher<PreparationReply> reply;
    SavedUpdateIdentity identity;
};
struct Submit {
    SavedControlRequest request;
    ReplyPublisher<SubmissionReply> reply;
};
}  // namespace saved_control
using SavedControlCommand = std::variant<saved_control::Prepare, saved_control::Submit>;

inline constexpr std::string_view kOwnerEndedWithoutReceipt = "Saved control owner ended without a terminal receipt";
inline constexpr std::string_view kReplayEndedBeforeCapability =
    "Saved replay ended before returning a preparation capability";
inline constexpr std::string_view kNoActiveSavedReplay = "There is no active bound saved replay";
inline constexpr std::string_view kNoBoundEndpoint = "This saved replay has no bound control endpoint";
inline constexpr std::string_view kWorkerStoppedBeforeSubmission =
    "Saved playback control worker stopped before submission";

// Pending, or the terminal reply; a publisher gone without one reads as Failed.
std::optional<SubmissionReply> poll_reply(ReplyReader<SubmissionReply>& reader, const SavedUpdateIdentity& identity,
                                          std::uint64_t control_request);
std::optional<PreparationReply> poll_reply(ReplyReader<PreparationReply>& reader);

struct PendingPreparation {
    SavedUpdateIdentity identity;
    ReplyReader<PreparationReply> reader;

    std::optional<PreparationReply> poll() { return poll_reply(reader); }
};

struct PendingSubmission {
    SavedUpdateIdentity identity;
    std::uint64_t control_request = 0;
    ReplyReader<SubmissionReply> reader;

    std::optional<SubmissionReply> poll() { return poll_reply(reader, identity, control_request); }
};

// A refused submission keeps the caller's draft.
struct SubmissionRefusal {
    std::string message;
    SavedControlRequest request;
};

// The saved-control state of one bound replay; touched only by the engine worker.
class SavedControlEndpoint {
public:
    SavedControlEndpoint(synth::ControlEndpoint control, SourceToken token, std::uint64_t document,
                         std::uint64_t revision, std::uint64_t stream);
    SavedControlEndpoint(SavedControlEndpoint&&) noexcept = default;
    SavedControlEndpoint& operator=(SavedControlEndpoint&&) = delete;
    // Answers a still admitted request.
    ~SavedControlEndpoint();

    // Answers the command or admits its revision to the saved source.
    void handle(SavedControlCommand command);
    // Answers a command that cannot be handled at all.
    static void refuse(SavedControlCommand command, std::string_view message);
    // Publishes the saved source's finished receipts; returns how many.
    std::size_t reclaim();
    // The final reclaim of a finished replay.
    void join();

    std::uint64_t revision() const noexcept { return revision_; }
    const SourceToken& source_token() const noexcept { return token_; }
    bool admitted() const noexcept { return admitted_.has_value(); }
    synth::ControlEndpoint& control() noexcept { return control_; }

private:
    struct AdmittedRequest {
        SourceToken successor;
        ReplyPublisher<SubmissionReply> reply;
        SavedUpdateIdentity identity;
        std::uint64_t control_request = 0;
    };

    bool matches(const SourceToken& token, const SavedUpdateIdentity& identity) const noexcept;
    void publish_receipt(std::unique_ptr<synth::ControlRequest> receipt);
    void fail_admitted(std::string_view message);

    synth::ControlEndpoint control_;
    SourceToken token_;
    std::uint64_t document_;
    std::uint64_t revision_;
    std::uint64_t stream_;
    std::optional<AdmittedRequest> admitted_;
};

}  // namespace orrin::service
