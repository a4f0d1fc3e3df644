/*
 * Accounts for bytes and allocations against fixed limits; the buffers themselves are not
 * allocated here. Budget handles and live reservations share one reference-counted account, whose
 * mutex guards the running total. Reserving adds to that total, split and transfer shift amounts
 * between reservations without touching it, and releasing subtracts what a reservation still
 * holds. Since a reservation keeps its own reference, it may outlive the budget handles.
 */
#include "orrin/dsp/memory/resources.hpp"

#include "orrin/base/assert.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace orrin::dsp {
namespace detail {

// The count starts at 1 for the handle that creates the account. The limits are const and can be
// read without the lock, while retained is read and written only under the mutex.
struct BudgetAccount {
    explicit BudgetAccount(ResourceLimits l) : limits(l) {}
    const ResourceLimits limits;
    std::mutex mutex;
    StorageSize retained;
    std::atomic<std::uint64_t> references{1};

    // Relaxed order is enough because the caller already holds a reference, so the account cannot
    // go away meanwhile.
    void retain() noexcept { references.fetch_add(1, std::memory_order_relaxed); }
    static void release(BudgetAccount* account) noexcept {
        // The last holder deletes the account; acquire-release order makes the other holders'
        // earlier writes visible before that.
        if (account != nullptr && account->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete account;
    }
};

}  // namespace detail

namespace {

// The wrapped value is written to sum even on overflow, so callers must discard it when this
// returns true.
bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) noexcept {
    return __builtin_add_overflow(a, b, &sum);
}

}  // namespace

std::expected<StorageSize, StorageLayoutError> StorageSize::of_elements(std::uint64_t count,
                                                                        std::uint64_t element_bytes) noexcept {
    // The limit is 2^63 - 1 bytes. For example 2^60 elements of 8 bytes make 2^63, which fits 64
    // bits but is refused as one byte too many.
    constexpr std::uint64_t kLargestAllocation = (std::uint64_t{1} << 63) - 1;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, element_bytes, &bytes) || bytes > kLargestAllocation) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    return of_buffer(bytes);
}

std::expected<StorageSize, StorageLayoutError> StorageSize::sum(std::span<const StorageSize> parts) noexcept {
    StorageSize total;
    for (const StorageSize& part : parts) {
        // A failed addition leaves a wrapped value in total, which is dropped with the early
        // return.
        if (add_overflows(total.bytes, part.bytes, total.bytes) ||
            add_overflows(total.allocations, part.allocations, total.allocations)) {
            return std::unexpected(StorageLayoutError::CapacityOverflow);
        }
    }
    return total;
}

std::string message(StorageLayoutError error) {
    switch (error) {
        case StorageLayoutError::InvalidShape: return "synthesis storage does not match a valid construction shape";
        case StorageLayoutError::CapacityOverflow: return "synthesis storage exceeds an addressable allocation layout";
    }
    // Reached only for a value that is none of the named errors.
    return "synthesis storage does not match a valid construction shape";
}

std::optional<StorageLayoutError> SynthesisResourceError::layout() const noexcept {
    if (auto* l = std::get_if<StorageLayoutError>(&value_)) return *l;
    return std::nullopt;
}

std::optional<LimitExceeded> SynthesisResourceError::limit_exceeded() const noexcept {
    if (auto* l = std::get_if<LimitExceeded>(&value_)) return *l;
    return std::nullopt;
}

std::string SynthesisResourceError::message() const {
    // The qualifier is needed because the member of the same name hides the free function.
    if (auto l = layout()) return dsp::message(*l);
    return "synthesis memory budget exceeded";
}

std::string debug(const StorageSize& size) {
    return fmt::format("StorageSize {{ bytes: {}, allocations: {} }}", size.bytes, size.allocations);
}

std::string SynthesisResourceError::debug() const {
    if (auto l = layout()) {
        return fmt::format("Layout({})", *l == StorageLayoutError::InvalidShape ? "InvalidShape" : "CapacityOverflow");
    }
    // The dereference relies on the error holding a LimitExceeded whenever it holds no layout
    // error.
    const LimitExceeded e = *limit_exceeded();
    return fmt::format(
        "LimitExceeded {{ required: {}, retained: {}, limits: ResourceLimits {{ maximum_bytes: {}, "
        "maximum_allocations: {} }} }}",
        dsp::debug(e.required), dsp::debug(e.retained), e.limits.maximum_bytes, e.limits.maximum_allocations);
}

SynthesisBudget::SynthesisBudget(ResourceLimits limits) : account_(new detail::BudgetAccount(limits)) {}

SynthesisBudget::SynthesisBudget(const SynthesisBudget& other) noexcept : account_(other.account_) {
    account_->retain();
}

SynthesisBudget& SynthesisBudget::operator=(const SynthesisBudget& other) noexcept {
    // Comparing accounts covers self-assignment and also two handles on one account, where the
    // count would not change.
    if (account_ != other.account_) {
        other.account_->retain();
        detail::BudgetAccount::release(account_);
        account_ = other.account_;
    }
    return *this;
}

SynthesisBudget::SynthesisBudget(SynthesisBudget&& other) noexcept : account_(other.account_) {
    account_->retain();  // the moved-from handle stays valid
}

// The named parameter is an lvalue, so this runs the copy assignment and the source keeps its
// account.
SynthesisBudget& SynthesisBudget::operator=(SynthesisBudget&& other) noexcept { return *this = other; }

SynthesisBudget::~SynthesisBudget() { detail::BudgetAccount::release(account_); }

ResourceLimits SynthesisBudget::limits() const noexcept { return account_->limits; }

StorageSize SynthesisBudget::retained() const {
    // Copying under the lock makes both numbers belong to the same moment.
    std::lock_guard lock(account_->mutex);
    return account_->retained;
}

std::expected<SynthesisReservation, SynthesisResourceError> SynthesisBudget::reserve(std::uint64_t bytes,
                                                                                     std::uint64_t allocations) const {
    // The lock spans the test and the update; otherwise two threads could each pass the limit
    // against the same old total and together exceed it.
    std::lock_guard lock(account_->mutex);
    StorageSize& retained = account_->retained;
    std::uint64_t nb = 0;
    std::uint64_t na = 0;
    // Both sums are formed before anything is stored, so a refused request leaves the total as it
    // was.
    if (add_overflows(retained.bytes, bytes, nb) || add_overflows(retained.allocations, allocations, na)) {
        return std::unexpected(SynthesisResourceError(StorageLayoutError::CapacityOverflow));
    }
    const ResourceLimits& limits = account_->limits;
    // Reaching a limit exactly is allowed: with a maximum of 100 bytes and 60 retained, 40 more
    // pass and 41 fail.
    if (nb > limits.maximum_bytes || na > limits.maximum_allocations) {
        return std::unexpected(SynthesisResourceError(LimitExceeded{{bytes, allocations}, retained, limits}));
    }
    retained = {nb, na};
    // This reference belongs to the new reservation, which gives it back in release.
    account_->retain();
    return SynthesisReservation(account_, bytes, allocations);
}

// The source is left without an account, so its destructor does nothing and the amounts are not
// subtracted twice.
SynthesisReservation::SynthesisReservation(SynthesisReservation&& other) noexcept
    : account_(std::exchange(other.account_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      allocations_(std::exchange(other.allocations_, 0)) {}

SynthesisReservation& SynthesisReservation::operator=(SynthesisReservation&& other) noexcept {
    if (this != &other) {
        // What this reservation held must go back first, or its amounts would stay in the total
        // for good.
        release();
        account_ = std::exchange(other.account_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        allocations_ = std::exchange(other.allocations_, 0);
    }
    return *this;
}

SynthesisReservation::~SynthesisReservation() { release(); }

// May be called before destruction: the first call clears account_, and later ones return at once.
void SynthesisReservation::release() noexcept {
    if (account_ == nullptr) return;
    {
        // The inner scope unlocks before the reference is dropped below, since dropping the last
        // one destroys this mutex.
        std::lock_guard lock(account_->mutex);
        StorageSize& retained = account_->retained;
        // Tested before subtracting, because unsigned values would wrap round to a huge total.
        if (retained.bytes < bytes_ || retained.allocations < allocations_) {
            stop("each synthesis reservation is released exactly once");
        }
        retained.bytes -= bytes_;
        retained.allocations -= allocations_;
    }
    bytes_ = 0;
    allocations_ = 0;
    detail::BudgetAccount::release(std::exchange(account_, nullptr));
}

SynthesisReservation SynthesisReservation::forged_for_testing(const SynthesisBudget& budget, std::uint64_t bytes,
                                                              std::uint64_t allocations) noexcept {
    // Takes a reference but adds nothing to the total, so releasing the result subtracts amounts
    // that were never reserved. With nothing retained, one forged byte makes release stop.
    budget.account_->retain();
    return SynthesisReservation(budget.account_, bytes, allocations);
}

std::expected<SynthesisReservation, SynthesisResourceError> SynthesisReservation::split(std::uint64_t bytes,
                                                                                        std::uint64_t allocations) {
    // Both amounts are tested before either changes. Splitting 30 bytes off 100 leaves 70 here and
    // 30 in the new part, so the account's total stays right without the lock.
    if (bytes_ < bytes || allocations_ < allocations) {
        return std::unexpected(SynthesisResourceError(StorageLayoutError::InvalidShape));
    }
    bytes_ -= bytes;
    allocations_ -= allocations;
    account_->retain();
    return SynthesisReservation(account_, bytes, allocations);
}

std::expected<void, SynthesisResourceError> SynthesisReservation::transfer(SynthesisReservation& from,
                                                                           SynthesisReservation& to,
                                                                           std::uint64_t bytes,
                                                                           std::uint64_t allocations) {
    // Amounts may move only within one account. Equal pointers with a non-null source also rule
    // out a released target.
    if (from.account_ != to.account_ || from.account_ == nullptr) {
        return std::unexpected(SynthesisResourceError(StorageLayoutError::InvalidShape));
    }
    if (from.bytes_ < bytes || from.allocations_ < allocations) {
        return std::unexpected(SynthesisResourceError(StorageLayoutError::InvalidShape));
    }
    // The target's sums are computed first, so an overflow leaves both reservations unchanged.
    std::uint64_t tb = 0;
    std::uint64_t ta = 0;
    if (add_overflows(to.bytes_, bytes, tb) || add_overflows(to.allocations_, allocations, ta)) {
        return std::unexpected(SynthesisResourceError(StorageLayoutError::CapacityOverflow));
    }
    from.bytes_ -= bytes;
    from.allocations_ -= allocations;
    to.bytes_ = tb;
    to.allocations_ = ta;
    return {};
}

std::expected<std::optional<SynthesisReservation>, SynthesisResourceError> split(
    std::optional<SynthesisReservation>& reservation, std::uint64_t bytes, std::uint64_t allocations) {
    // No reservation is not an error; the split-off part is then absent as well.
    if (!reservation) return std::optional<SynthesisReservation>{};
    ORRIN_ASSIGN_OR_RETURN(auto part, reservation->split(bytes, allocations));
    return std::optional<SynthesisReservation>(std::move(part));
}

}  // namespace orrin::dsp
