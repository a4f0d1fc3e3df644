// Brings a document writer to a given length, to test appends near the cap.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth::testing {

inline void fill_writer(DocumentWriter& writer, std::size_t length) {
    ASSERT_EQ(writer.reserve(length + 64 <= DocumentWriter::kCapacityLimit ? length + 64 : length),
              WriteStatus::Written);
    const std::vector<std::uint8_t> chunk(1 << 20, 0xEE);
    while (writer.size() < length) {
        const std::size_t n = std::min(chunk.size(), length - writer.size());
        ASSERT_EQ(writer.put_bytes(std::span(chunk).first(n)), WriteStatus::Written);
    }
}

}  // namespace orrin::synth::testing
