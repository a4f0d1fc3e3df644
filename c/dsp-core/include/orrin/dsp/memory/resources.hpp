// Synthesis memory budget: an account of the storage that prepared engine
// objects hold. It only counts; it never allocates the storage itself.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"

namespace orrin::dsp {

struct ResourceLimits {
    std::uint64_t maximum_bytes = 0;
    std::uint64_t maximum_allocations = 0;
    friend bool operator==(const ResourceLimits&, const ResourceLimits&) = default;
};

// The ceilings every engine of the system is created with.
inline constexpr ResourceLimits kEngineResourceLimits{536'870'912, 1'000'000};

enum class StorageLayoutError : std::uint8_t {
    InvalidShape = 0,
    CapacityOverflow = 1,
};

// Heap storage of one object or of a sum of objects. Planners size every block
// before anything is allocated, so that what is reserved is what is built.
struct StorageSize {
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    // One heap buffer: an empty buffer never allocates, so it counts nothing.
    static constexpr StorageSize of_buffer(std::uint64_t bytes) noexcept { return {bytes, bytes != 0 ? 1u : 0u}; }
    // A record allocated on its own: always one allocation, even when empty.
    static constexpr StorageSize of_record(std::uint64_t bytes) noexcept { return {bytes, 1}; }
    // A buffer of `count` elements; CapacityOverflow when the byte size is
    // beyond the largest addressable allocation (2^63 - 1).
    static std::expected<StorageSize, StorageLayoutError> of_elements(std::uint64_t count,
                                                                      std::uint64_t element_bytes) noexcept;
    // The parts added in order; CapacityOverflow at the first sum of bytes or
    // of allocations that does not fit in 64 bits.
    static std::expected<StorageSize, StorageLayoutError> sum(std::span<const StorageSize> parts) noexcept;
    static std::expected<StorageSize, StorageLayoutError> sum(std::initializer_list<StorageSize> parts) noexcept {
        return sum(std::span<const StorageSize>(parts.begin(), parts.size()));
    }

    friend bool operator==(const StorageSize&, const StorageSize&) = default;
};

std::string message(StorageLayoutError error);

struct LimitExceeded {
    StorageSize required;
    StorageSize retained;
    ResourceLimits limits;
    friend bool operator==(const LimitExceeded&, const LimitExceeded&) = default;
};

class SynthesisResourceError {
public:
    SynthesisResourceError(StorageLayoutError layout) noexcept : value_(layout) {}
    SynthesisResourceError(LimitExceeded limit) noexcept : value_(limit) {}

    enum class Kind : std::uint8_t { Layout, LimitExceeded };
    Kind kind() const noexcept { return is_layout() ? Kind::Layout : Kind::LimitExceeded; }
    bool is_layout() const noexcept { return std::holds_alternative<StorageLayoutError>(value_); }
    std::optional<StorageLayoutError> layout() const noexcept;
    std::optional<LimitExceeded> limit_exceeded() const noexcept;

    std::string message() const;
    // Names the variants and fields, e.g. `LimitExceeded { required: StorageSize { ... }, ... }`.
    std::string debug() const;

    friend bool operator==(const SynthesisResourceError&, const SynthesisResourceError&) = default;

private:
    std::variant<StorageLayoutError, LimitExceeded> value_;
};

std::string debug(const StorageSize& size);

namespace detail {
struct BudgetAccount;
}

class SynthesisReservation;

// Handle to one shared account; copying a handle shares the account.
class SynthesisBudget {
public:
    explicit SynthesisBudget(ResourceLimits limits);
    SynthesisBudget(const SynthesisBudget& other) noexcept;
    SynthesisBudget& operator=(const SynthesisBudget& other) noexcept;
    SynthesisBudget(SynthesisBudget&& other) noexcept;
    SynthesisBudget& operator=(SynthesisBudget&& other) noexcept;
    ~SynthesisBudget();

    std::expected<SynthesisReservation, SynthesisResourceError> reserve(std::uint64_t bytes,
                                                                        std::uint64_t allocations) const;

    ResourceLimits limits() const noexcept;
    StorageSize retained() const;
    // True when both handles refer to one account.
    bool same_account(const SynthesisBudget& other) const noexcept { return account_ == other.account_; }

private:
    friend class SynthesisReservation;
    detail::BudgetAccount* account_;
};

// An owned amount taken from a budget, returned exactly once when it goes.
class SynthesisReservation {
public:
    SynthesisReservation(SynthesisReservation&& other) noexcept;
    SynthesisReservation& operator=(SynthesisReservation&& other) noexcept;
    SynthesisReservation(const SynthesisReservation&) = delete;
    SynthesisReservation& operator=(const SynthesisReservation&) = delete;
    ~SynthesisReservation();

    StorageSize size() const noexcept { return {bytes_, allocations_}; }

    // Moves the amount out of this reservation into a new one of the same budget.
    std::expected<SynthesisReservation, SynthesisResourceError> split(std::uint64_t bytes, std::uint64_t allocations);
    // Moves the amount from one reservation to another of the same budget.
    static std::expected<void, SynthesisResourceError> transfer(SynthesisReservation& from, SynthesisReservation& to,
                                                                std::uint64_t bytes, std::uint64_t allocations);

    // Returns the amount to the budget now (also done when the reservation goes).
    void release() noexcept;

    // True when the amount is held in `budget`'s account.
    bool belongs_to(const SynthesisBudget& budget) const noexcept { return account_ == budget.account_; }

    // A reservation that claims an amount the budget never granted: only for
    // tests of the release invariant.
    static SynthesisReservation forged_for_testing(const SynthesisBudget& budget, std::uint64_t bytes,
                                                   std::uint64_t allocations) noexcept;

private:
    friend class SynthesisBudget;
    SynthesisReservation(detail::BudgetAccount* account, std::uint64_t bytes, std::uint64_t allocations) noexcept
        : account_(account), bytes_(bytes), allocations_(allocations) {}
    detail::BudgetAccount* account_;
    std::uint64_t bytes_;
    std::uint64_t allocations_;
};

// Split of an optional reservation: absent in, absent out.
std::expected<std::optional<SynthesisReservation>, SynthesisResourceError> split(
    std::optional<SynthesisReservation>& reservation, std::uint64_t bytes, std::uint64_t allocations);

}  // namespace orrin::dsp
