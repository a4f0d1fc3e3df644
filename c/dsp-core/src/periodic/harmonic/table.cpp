/*
 * Precomputes, for each harmonic, its angular frequency and the factors that lead from one Taylor
 * term of sine or cosine to a later one, as intervals. build checks the planned size and a given
 * storage reservation before it allocates, then fills the rows. The table takes over the
 * reservation along with the rows, and the two move together.
 */
#include "orrin/dsp/periodic/harmonic/table.hpp"

#include <cstdint>
#include <new>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/spectral_proof/trig.hpp"

namespace orrin::dsp {

HarmonicTable::HarmonicTable(std::unique_ptr<Row[]> rows, std::size_t count, RoundedInterval two_pi,
                             std::optional<SynthesisReservation> reservation) noexcept
    : reservation_(std::move(reservation)), rows_(std::move(rows)), count_(count), two_pi_(two_pi) {}

std::optional<HarmonicTable> HarmonicTable::build(std::uint64_t count, std::uint64_t byte_size,
                                                  std::optional<SynthesisReservation> reservation) {
    std::uint64_t planned = 0;
    if (__builtin_mul_overflow(count, kRowBytes, &planned) || planned > PTRDIFF_MAX) {
        // Given back by hand, since stop does not return.
        reservation.reset();
        stop("harmonic table capacity overflow");
    }
    // A plan other than count rows would leave the budget charged for storage
    // the table does not hold.
    if (byte_size != planned) {
        return std::nullopt;
    }
    if (reservation && reservation->size() != StorageSize{byte_size, byte_size == 0 ? 0u : 1u}) {
        return std::nullopt;  // the reservation goes with this frame
    }

    const RoundedInterval two_pi = two_pi_enclosure();
    std::unique_ptr<Row[]> rows;
    if (count > 0) {
        // Non-throwing new turns a failed allocation into a null that the check reports.
        rows.reset(new (std::nothrow) Row[count]);
        check(rows != nullptr, "harmonic table allocation failed");
    }
    for (std::uint64_t j = 0; j < count; ++j) {
        Row& row = rows[j];
        const RoundedInterval w = interval_scale(two_pi, static_cast<double>(j + 1));
        const RoundedInterval w2 = interval_mul(w, w);
        row[0] = w;
        for (std::size_t m = 1; m < kRowLength; ++m) {
            // Apart from sign, this factor takes the term w^(m-1)/(m-1)! to w^(m+1)/(m+1)!. With m
            // = 1 it is w^2 / 2, the step from 1 to the square term of cosine, about 19.7 in row
            // 0, which belongs to harmonic 1.
            row[m] = interval_div(w2, RoundedInterval::point(static_cast<double>(m * (m + 1))));
        }
    }
    return HarmonicTable(std::move(rows), static_cast<std::size_t>(count), two_pi, std::move(reservation));
}

// The source's count drops to 0, so row stops on any index instead of reading through the
// moved-out pointer.
HarmonicTable::HarmonicTable(HarmonicTable&& other) noexcept
    : reservation_(std::move(other.reservation_)),
      rows_(std::move(other.rows_)),
      count_(std::exchange(other.count_, 0)),
      two_pi_(other.two_pi_) {}

HarmonicTable& HarmonicTable::operator=(HarmonicTable&& other) noexcept {
    if (this != &other) {
        // Free the old rows before their reservation goes back.
        rows_ = std::move(other.rows_);
        reservation_ = std::move(other.reservation_);
        count_ = std::exchange(other.count_, 0);
        two_pi_ = other.two_pi_;
    }
    return *this;
}

const HarmonicTable::Row& HarmonicTable::row(std::size_t j) const noexcept {
    check(j < count_, "harmonic table row out of range");
    return rows_[j];
}

std::optional<StorageSize> HarmonicTable::reserved() const noexcept {
    if (!reservation_) return std::nullopt;
    return reservation_->size();
}

}  // namespace orrin::dsp
