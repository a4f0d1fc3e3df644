// Exact-length word lists of a compiled program. The program's storage is reserved
// from the budget before it is built, so every list is allocated once with its
// final length and filled in index order; a source shorter than the planned
// length is a broken invariant of the compiler.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/assert.hpp"

namespace orrin::synth::compile {

using WordPair = std::array<std::uint64_t, 2>;
using WordQuad = std::array<std::uint64_t, 4>;

std::vector<std::uint32_t> copy_storage_words(std::size_t n, std::span<const std::uint32_t> source);
std::vector<std::uint64_t> copy_exact(std::size_t n, std::span<const std::uint64_t> source);
std::vector<WordPair> copy_exact(std::size_t n, std::span<const WordPair> source);
// `value`, n times.
std::vector<WordQuad> fill_exact(std::size_t n, const WordQuad& value);
std::vector<WordPair> zero_exact(std::size_t n);

// The masks of the words after the first of a node's `lanes` lanes: word i
// covers lanes 64 (i + 1) .. 64 (i + 2) - 1, all ones when all of them exist,
// the low bits of those that do for the last partial word. Asking for a word
// past the lanes is a broken invariant.
std::vector<std::uint64_t> lane_mask_tail(std::size_t n, std::uint64_t lanes);

// The producer's item for every index 0..n-1, in order.
template <class Producer>
auto produce_exact(std::size_t n, Producer&& producer) {
    std::vector<decltype(producer(std::size_t{0}))> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(producer(i));
    return out;
}

// The first n elements of `source`, which must hold at least n.
template <class T>
std::vector<T> copy_prefix(std::size_t n, std::span<const T> source) {
    check(source.size() >= n, "exact copy source holds the planned length");
    return std::vector<T>(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace orrin::synth::compile
