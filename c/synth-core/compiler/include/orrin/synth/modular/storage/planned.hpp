// Building the tables of planned structures. Each table's element count is
// known and its storage reserved before it is built: it is allocated once with
// exactly that capacity and never grows, so what a built object holds is what
// was reserved for it. A short source is a broken invariant, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/base/assert.hpp"

namespace orrin::synth::storage {

// `count` records taken from their planned slots in order, each consumed once;
// a missing or empty slot stops the process with the table's message.
template <class T>
std::vector<T> from_planned_slots(std::size_t count, std::span<std::optional<T>> slots, std::string_view message) {
    std::vector<T> table;
    table.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= slots.size() || !slots[i]) stop(message);
        table.push_back(std::move(*slots[i]));
        slots[i].reset();
    }
    return table;
}

// The first `count` elements of a source table, copied (shared handles take a
// new reference each).
template <class T>
std::vector<T> copy_prefix(std::size_t count, std::span<const T> source) {
    check(source.size() >= count, "planned table source is shorter than its plan");
    std::vector<T> table;
    table.reserve(count);
    table.insert(table.end(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(count));
    return table;
}

// `count` copies of one value (zeros, empty slots, default records).
template <class T>
std::vector<T> filled(std::size_t count, const T& value) {
    std::vector<T> table;
    table.reserve(count);
    table.resize(count, value);
    return table;
}

// `count` elements, element i computed by `make(i)`.
template <class T, class Make>
std::vector<T> mapped(std::size_t count, Make make) {
    std::vector<T> table;
    table.reserve(count);
    for (std::size_t i = 0; i < count; ++i) table.push_back(make(i));
    return table;
}

// The stochastic seed of a node in a voice: distinct per voice (counted from
// 0) and per stochastic identity, and always odd.
constexpr std::uint32_t node_seed(std::uint32_t voice, std::uint32_t identity) noexcept {
    return ((voice + 1u) * 0x9E3779B9u ^ identity * 0x85EBCA6Bu) | 1u;
}

}  // namespace orrin::synth::storage
