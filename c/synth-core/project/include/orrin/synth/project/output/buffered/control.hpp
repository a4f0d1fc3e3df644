// Carries one control revision at a time from the engine service's control
// thread to the render-ahead worker of a playing saved performance, and its
// answer back. The worker never frees what it hands back: the request returns
// through the mailbox and dies on the control thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/sync/channel/owned/mailbox.hpp"
#include "orrin/synth/project/output/buffered/control_error.hpp"
#include "orrin/synth/project/replay/saved_source.hpp"

namespace orrin::synth {

// A prepared revision or an admission record; the endpoint only moves it.
class ControlPayload {
public:
    virtual ~ControlPayload() = default;
};

// The replay's source owner, current owners and revision number. Copying
// only bumps reference counts.
using OwnerReceipt = SavedSource;

struct ControlBudget;

struct ControlAdmission {
    std::optional<ControlRevisionError> refusal;  // 4, 5 or 6
    // The admission record on success, the revision handed back on refusal.
    std::unique_ptr<ControlPayload> payload;
};

// The running replay as the worker's control source sees it.
class ControlTarget {
public:
    virtual OwnerReceipt owner_receipt() const = 0;
    virtual ControlAdmission admit(std::unique_ptr<ControlPayload> revision) = 0;

protected:
    ~ControlTarget() = default;
};

// Two endpoints are the same stream exactly when they share this object.
struct ControlToken {};

struct ControlShared {
    explicit ControlShared(std::uint64_t block) : block_frames(block) {}
    const std::shared_ptr<const ControlToken> token = std::make_shared<const ControlToken>();
    const std::uint64_t block_frames;
    std::atomic<bool> closed{false};
    std::atomic<bool> accepting{true};
};

struct ControlRequest {
    enum State : std::uint8_t { Applied = 0, Refused = 1, Pending = 2 };

    std::uint8_t state = Pending;
    ControlRevisionError code = ControlRevisionError::Budget;  // valid when refused
    std::uint64_t response_id = 0;
    std::shared_ptr<const ControlToken> token;
    std::uint64_t id = 0;
    std::unique_ptr<ControlPayload> revision;  // taken by the worker exactly once
    // The admission record when applied, the returned revision when refused.
    std::unique_ptr<ControlPayload> answer;
    std::optional<OwnerReceipt> receipt;
};

// What the caller believes it talks to.
struct ControlView {
    std::shared_ptr<const ControlToken> token;
    OwnerReceipt saved;
};

struct ControlPlan {
    std::shared_ptr<ControlShared> shared;
    OwnerReceipt saved;
    std::uint64_t id = 0;
};

// A refused submission: why, and the request handed back to its caller.
class SubmitRefusal {
public:
    SubmitRefusal(ControlRevisionError error, std::unique_ptr<ControlRequest> request) noexcept
        : error_(error), request_(std::move(request)) {}

    ControlRevisionError::Code kind() const noexcept { return error_.code(); }
    const ControlRevisionError& error() const noexcept { return error_; }
    const std::unique_ptr<ControlRequest>& request() const noexcept { return request_; }
    std::unique_ptr<ControlRequest> take_request() noexcept { return std::move(request_); }
    std::string message() const { return error_.message(); }

private:
    ControlRevisionError error_;
    std::unique_ptr<ControlRequest> request_;
};

// Prepares a revision against the saved source recorded in a plan.
using ControlPreparer =
    std::function<Result<std::unique_ptr<ControlPayload>, ControlRevisionError>(const OwnerReceipt& saved)>;

class ControlSource;

class ControlEndpoint {
public:
    // A fresh stream (not closed, accepting) and its worker side.
    static std::pair<ControlEndpoint, ControlSource> create(OwnerReceipt owners, std::uint64_t block_frames);

    const std::shared_ptr<const ControlToken>& token() const noexcept { return shared_->token; }
    // The owners of the latest receipt (or of the start).
    const OwnerReceipt& saved() const noexcept { return saved_; }
    bool closed() const noexcept;
    bool in_flight() const noexcept { return in_flight_; }

    Result<ControlPlan, ControlRevisionError> plan(const ControlView& view);
    // 7 when closed or not accepting, 11 when `window_frames` is below the
    // source's block, else the preparer's own refusal.
    Result<std::unique_ptr<ControlRequest>, ControlRevisionError> prepare(const ControlPlan& plan,
                                                                          std::uint64_t window_frames,
                                                                          const ControlPreparer& preparer);
    // A control revision of the playing project against the plan's saved
    // source, checked over the budget's window.
    Result<std::unique_ptr<ControlRequest>, ControlRevisionError> prepare(const ControlPlan& plan,
                                                                          const PerformanceProject& revised,
                                                                          const ControlBudget& budget);
    Status<SubmitRefusal> submit(std::unique_ptr<ControlRequest> request);
    // The answered request, or null while the worker still has it. A request
    // still pending when the stream closed is taken back and answered with 7.
    std::unique_ptr<ControlRequest> reclaim();
    static std::optional<OwnerReceipt> take_receipt(const ControlRequest& request);

private:
    ControlEndpoint(std::shared_ptr<ControlShared> shared, sync::MailboxProducer<ControlRequest> producer,
                    OwnerReceipt owners)
        : shared_(std::move(shared)), producer_(std::move(producer)), saved_(std::move(owners)) {}

    std::shared_ptr<ControlShared> shared_;
    sync::MailboxProducer<ControlRequest> producer_;
    OwnerReceipt saved_;
    std::uint64_t next_id_ = 1;
    bool in_flight_ = false;
};

// The same preparation without the endpoint, for a job thread that holds
// only the plan: the plan names its stream.
Result<std::unique_ptr<ControlRequest>, ControlRevisionError> prepare_control_request(const ControlPlan& plan,
                                                                                      std::uint64_t window_frames,
                                                                                      const ControlPreparer& preparer);
Result<std::unique_ptr<ControlRequest>, ControlRevisionError> prepare_control_request(const ControlPlan& plan,
                                                                                      const PerformanceProject& revised,
                                                                                      const ControlBudget& budget);

class ControlSource {
public:
    ControlSource(ControlSource&&) noexcept = default;
    ControlSource& operator=(ControlSource&&) = delete;
    // A source that is gone can serve nothing more: its stream closes with it.
    ~ControlSource() {
        if (shared_) close();
    }

    // On the worker before a block: admits the newest request into the replay.
    void serve(ControlTarget& replay) noexcept;
    // For good: every later plan, prepare and submit answers 7.
    void close() noexcept;
    bool closed() const noexcept { return shared_->closed.load(); }

private:
    friend class ControlEndpoint;
    ControlSource(std::shared_ptr<ControlShared> shared, sync::MailboxConsumer<ControlRequest> consumer)
        : shared_(std::move(shared)), consumer_(std::move(consumer)) {}

    std::shared_ptr<ControlShared> shared_;
    sync::MailboxConsumer<ControlRequest> consumer_;
};

}  // namespace orrin::synth
