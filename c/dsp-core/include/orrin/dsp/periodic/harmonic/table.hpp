// Per-harmonic Taylor ratios for the certified evaluation of periodic sources.
//
// Row j belongs to harmonic k = j + 1 and holds 24 outward-rounded intervals:
// entry 0 encloses w = 2 pi k, entry m (1 .. 23) encloses w^2 / (m (m + 1)),
// the magnitude of the ratio between Taylor terms two degrees apart (odd m for
// the cosine series, even m for the sine series; the reader applies the
// alternating signs). Built once per compiled patch with its storage paid by a
// budget reservation, then shared read-only between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/memory/resources.hpp"

namespace orrin::dsp {

class HarmonicTable {
public:
    static constexpr std::size_t kRowLength = 24;
    using Row = std::array<RoundedInterval, kRowLength>;
    static constexpr std::uint64_t kRowBytes = sizeof(Row);
    static_assert(kRowBytes == 384);

    // `byte_size` is the caller's storage plan for the rows and must be
    // count x 384. A given reservation must hold exactly that many bytes in
    // one allocation (none for an empty table). Absent on a mismatch; the
    // reservation is then returned to its budget at once. A count whose rows
    // cannot be addressed stops the process.
    static std::optional<HarmonicTable> build(std::uint64_t count, std::uint64_t byte_size,
                                              std::optional<SynthesisReservation> reservation);

    // A moved-from table is empty.
    HarmonicTable(HarmonicTable&& other) noexcept;
    HarmonicTable& operator=(HarmonicTable&& other) noexcept;
    ~HarmonicTable() = default;

    std::size_t count() const noexcept { return count_; }
    std::span<const Row> rows() const noexcept { return {rows_.get(), count_}; }
    const Row& row(std::size_t j) const noexcept;  // stops when j >= count()
    RoundedInterval two_pi() const noexcept { return two_pi_; }
    // The amount that pays for the rows, when the table was built with one.
    std::optional<StorageSize> reserved() const noexcept;

private:
    HarmonicTable(std::unique_ptr<Row[]> rows, std::size_t count, RoundedInterval two_pi,
                  std::optional<SynthesisReservation> reservation) noexcept;

    // Declared first so that it goes last: the rows are freed before their
    // cost returns to the budget.
    std::optional<SynthesisReservation> reservation_;
    std::unique_ptr<Row[]> rows_;
    std::size_t count_ = 0;
    RoundedInterval two_pi_;
};

}  // namespace orrin::dsp
