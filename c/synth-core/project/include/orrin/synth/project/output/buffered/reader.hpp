// The device side of a buffered saved-performance output: copies the frames
// that the worker rendered ahead, counts gaps, late records and underruns, and
// plays silence once the take (or what a failed replay committed) is played.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orrin/pcm/render_ahead/consumer/reader.hpp"
#include "orrin/synth/project/output/buffered/source.hpp"

namespace orrin::synth {

class BufferedOutput {
public:
    BufferedOutput(pcm::RenderAheadReader reader, std::shared_ptr<SourceCursor> cursor)
        : reader_(std::move(reader)), cursor_(std::move(cursor)) {}

    // On the device callback: no lock, no allocation.
    void read_block(std::span<float> left, std::span<float> right) noexcept;

    const SourceCursor& cursor() const noexcept { return *cursor_; }
    const std::shared_ptr<SourceCursor>& shared_cursor() const noexcept { return cursor_; }
    std::uint64_t next_frame() const noexcept { return reader_.next_expected(); }
    const pcm::RenderAheadShared& counters() const noexcept { return reader_.shared(); }

private:
    pcm::RenderAheadReader reader_;
    std::shared_ptr<SourceCursor> cursor_;
};

}  // namespace orrin::synth
