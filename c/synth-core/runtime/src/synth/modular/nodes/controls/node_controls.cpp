/*
 * Holds a node's parameter values and the smoothers that move them towards their targets. Bit sets
 * record which smoothers may still move, so advancing visits those alone: setting a target marks
 * its bit, and a step that no longer moves clears it. The first 64 smoothers have a word of their
 * own, later ones are found through a summary of further words. Values live in binary32, with a
 * binary64 copy for nodes that ask for it.
 */
#include "orrin/synth/modular/nodes/controls/node_controls.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

constexpr double kBinary32Max = static_cast<double>(std::numeric_limits<float>::max());

// The case of 64 or more is apart because shifting a 64-bit value by 64 is undefined. For n = 3
// the mask is 7.
std::uint64_t low_mask(std::size_t n) noexcept { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// Steps the smoothers named by `bits`, writing into `out` and clearing the
// bits of settled ones. `base` is the index of bit 0.
template <class Entry, class Out>
std::uint64_t walk(std::vector<Entry>& entries, std::uint64_t bits, std::size_t base, Out* out,
                   std::size_t out_size) noexcept {
    // The loop consumes a copy, lowest bit first, while `bits` keeps the smoothers that go on
    // moving.
    std::uint64_t pending = bits;
    while (pending != 0) {
        const int b = std::countr_zero(pending);
        pending &= pending - 1;
        const std::size_t i = base + static_cast<std::size_t>(b);
        check(i < entries.size(), "index out of bounds");
        std::conditional_t<std::is_same_v<Entry, Smoother32>, float, double> value;
        const bool moved = smoother_step(entries[i], value);
        // A smoother without an output slot is still stepped. The value is written before the bit
        // is cleared, so the final step also reaches the output.
        if (i < out_size) out[i] = static_cast<Out>(value);
        if (!moved) bits &= ~(std::uint64_t{1} << b);
    }
    return bits;
}

// Bit w of `summary` must be set whenever words[w] is not 0, or the smoothers in that word stand
// still. Word w covers the indices from 64 * (w + 1): index 130 is bit 2 of word 1, and is found
// again as 128 + 2.
template <class Out>
void advance_into(SmootherStorage& smoothers, std::uint64_t& low, std::uint64_t& summary,
                  std::vector<std::uint64_t>& words, Out* out, std::size_t out_size) noexcept {
    std::visit(
        [&](auto& entries) {
            if (low != 0) low = walk(entries, low, 0, out, out_size);
            std::uint64_t pending = summary;
            while (pending != 0) {
                const int w = std::countr_zero(pending);
                pending &= pending - 1;
                check(static_cast<std::size_t>(w) < words.size(), "index out of bounds");
                auto& word = words[static_cast<std::size_t>(w)];
                word = walk(entries, word, 64 * (static_cast<std::size_t>(w) + 1), out, out_size);
                // An emptied word leaves the summary, so later calls pass over it.
                if (word == 0) summary &= ~(std::uint64_t{1} << w);
            }
        },
        smoothers.entries());
}

}  // namespace

NodeControls NodeControls::build(NodeKind kind, const ParameterValueTable& stored, const NodeStorageRow& row,
                                 float rate) {
    const std::size_t expected = row.binary64 ? row.binary64_value_entries : row.value_entries;
    check(stored.size() == expected, "complete control catalog");
    const auto descriptors = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    check(descriptors.size() == stored.size(), "complete smoother catalog");

    // Widened once, so the smoothers and both sets of values start from the same numbers.
    std::vector<double> widened(stored.size());
    for (std::size_t i = 0; i < widened.size(); ++i) widened[i] = stored.value_at(i).widened();

    NodeControls controls;
    controls.smoothers_ = SmootherStorage::build(descriptors, widened, row.smoother_form, rate);
    controls.values_.resize(row.value_entries);
    for (std::size_t i = 0; i < controls.values_.size() && i < widened.size(); ++i) {
        controls.values_[i] = static_cast<float>(widened[i]);
    }
    controls.has_wide_ = row.binary64;
    if (row.binary64) controls.wide_values_ = widened;
    controls.change_words_.resize(row.change_words);
    // Marks every smoother; the first advance drops those that are already at rest.
    controls.mark_all_changed();
    return controls;
}

void NodeControls::mark_all_changed() noexcept {
    const std::size_t n = smoothers_.size();
    low_bits_ = low_mask(n);
    // Words that hold no smoother may be marked too; the next advance finds them 0 and clears
    // their summary bit.
    summary_bits_ = low_mask(change_words_.size());
    for (std::size_t w = 0; w < change_words_.size(); ++w) {
        const std::size_t first = 64 * (w + 1);
        // With 70 smoothers, word 0 starts at index 64 and gets the mask for 6 bits, 63.
        change_words_[w] = first < n ? low_mask(n - first) : 0;
    }
}

// A target that is not finite is ignored and the held one stays. The smoother is marked either
// way, which costs at most a step, and the return value is the target now in force, so a caller
// can see whether its own was taken.
MappingValue NodeControls::set_target(std::size_t index, MappingValue value) noexcept {
    check(index < smoothers_.size(), "index out of bounds");
    std::visit(
        [&](auto& entries) {
            using Entry = std::decay_t<decltype(entries[0])>;
            if constexpr (std::is_same_v<Entry, Smoother32>) {
                // A binary64 value is refused here rather than silently rounded.
                check(!value.is_binary64(), "binary32 parameter target");
                const float v = value.binary32_value();
                if (std::isfinite(v)) entries[index].target = v;
            } else if constexpr (std::is_same_v<Entry, Smoother64>) {
                const double v = value.widened();
                if (std::isfinite(v)) entries[index].target = v;
            } else {
                const double v = value.widened();
                // Targets in this form are also bounded by the largest binary32 value, so they
                // stay finite when rounded to float.
                if (std::isfinite(v) && std::fabs(v) <= kBinary32Max) entries[index].target = v;
            }
        },
        smoothers_.entries());
    if (index < 64) {
        low_bits_ |= std::uint64_t{1} << index;
    } else {
        const std::size_t w = index / 64 - 1;
        change_words_[w] |= std::uint64_t{1} << (index % 64);
        // Both levels are marked; without the summary bit, advance would not look at the word.
        summary_bits_ |= std::uint64_t{1} << w;
    }
    return target(index);
}

MappingValue NodeControls::target(std::size_t index) const noexcept {
    check(index < smoothers_.size(), "index out of bounds");
    // The answer has the precision of the smoothers: binary32 for the binary32 form, binary64 for
    // the other two.
    if (const auto* entries = std::get_if<std::vector<Smoother32>>(&smoothers_.entries())) {
        return MappingValue::binary32((*entries)[index].target);
    }
    return MappingValue::binary64(target_number(index));
}

double NodeControls::target_number(std::size_t index) const noexcept {
    check(index < smoothers_.size(), "index out of bounds");
    return std::visit([&](const auto& entries) { return static_cast<double>(entries[index].target); },
                      smoothers_.entries());
}

// Writes values_ alone, even where binary64 values exist.
void NodeControls::advance() noexcept {
    advance_into(smoothers_, low_bits_, summary_bits_, change_words_, values_.data(), values_.size());
}

// Writes the binary64 values alone; the binary32 ones are out of date until the caller rounds
// them, as update_wide does.
void NodeControls::advance_wide() noexcept {
    check(has_wide_, "compiled wide parameters");
    advance_into(smoothers_, low_bits_, summary_bits_, change_words_, wide_values_.data(), wide_values_.size());
}

void NodeControls::copy_wide_into_values() noexcept {
    const std::size_t n = std::min(values_.size(), wide_values_.size());
    for (std::size_t i = 0; i < n; ++i) values_[i] = static_cast<float>(wide_values_[i]);
}

// Ends all smoothing at once by putting each smoother on its target. One whose target is not
// usable keeps its current value, which is written out all the same.
void NodeControls::snap() noexcept {
    std::visit(
        [&](auto& entries) {
            using Entry = std::decay_t<decltype(entries[0])>;
            const std::size_t out_size = has_wide_ ? wide_values_.size() : values_.size();
            const std::size_t n = std::min(entries.size(), out_size);
            for (std::size_t i = 0; i < n; ++i) {
                Entry& e = entries[i];
                double value;
                if constexpr (std::is_same_v<Entry, SmootherExtended>) {
                    if (std::isfinite(e.target) && std::fabs(e.target) <= kBinary32Max) {
                        // This form keeps its value scaled by 2^512: a target of 1 is stored as
                        // 2^512 with a low part of 0. The bound on the target keeps the product
                        // below 2^640, well within a double.
                        e.high = e.target * 0x1p512;
                        e.low = 0.0;
                    }
                    value = two_sum_rescaled(e.high, e.low);
                } else {
                    if (std::isfinite(e.target)) e.current = e.target;
                    value = static_cast<double>(e.current);
                }
                if (has_wide_) {
                    wide_values_[i] = value;
                } else {
                    values_[i] = static_cast<float>(value);
                }
            }
        },
        smoothers_.entries());
    // The loop filled only the binary64 values, so the binary32 ones follow from them here.
    if (has_wide_) copy_wide_into_values();
    mark_all_changed();
}

// Both sides must have been built with the same shape. Everything is checked before the first
// copy, so a mismatch stops with the destination untouched.
void NodeControls::copy_from(const NodeControls& other) noexcept {
    if (smoothers_.form() != other.smoothers_.form()) {
        stop(smoothers_.form() == SmootherForm::Extended ? "checkpoint target precision"
                                                         : "checkpoint construction precision");
    }
    check(smoothers_.size() == other.smoothers_.size(), "checkpoint smoother count");
    check(values_.size() == other.values_.size() && change_words_.size() == other.change_words_.size(),
          "checkpoint parameter count");
    check(has_wide_ == other.has_wide_ && wide_values_.size() == other.wide_values_.size(),
          "checkpoint parameter domain");
    // Same sizes: these assignments copy into the existing storage.
    std::visit(
        [&](auto& entries) {
            using Vec = std::decay_t<decltype(entries)>;
            // Relies on the form check above: std::get throws on another alternative, which would
            // end the program in a noexcept function.
            const Vec& source = std::get<Vec>(other.smoothers_.entries());
            std::copy(source.begin(), source.end(), entries.begin());
        },
        smoothers_.entries());
    std::copy(other.values_.begin(), other.values_.end(), values_.begin());
    std::copy(other.change_words_.begin(), other.change_words_.end(), change_words_.begin());
    std::copy(other.wide_values_.begin(), other.wide_values_.end(), wide_values_.begin());
    // The marks travel with the smoothers, so one caught in mid-movement goes on moving in the
    // copy.
    low_bits_ = other.low_bits_;
    summary_bits_ = other.summary_bits_;
}

}  // namespace orrin::synth
