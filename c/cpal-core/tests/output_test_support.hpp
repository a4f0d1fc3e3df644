// Test render states, a synthetic monotonic clock and a bounded wait for the
// output tests.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "orrin/cpal/output/callback.hpp"

namespace orrin::cpal::testing {

// Synthetic clock: base 100 s plus an offset the test advances.
inline std::atomic<std::int64_t> fake_clock_ns{0};
inline pcm::HostInstant fake_now() noexcept { return *pcm::add_nanos(pcm::HostInstant{100, 0}, fake_clock_ns.load()); }

// Polls until the condition holds; false after the limit, so no test hangs.
// The limit only ends a failing test: far above any wait of a loaded machine.
template <class F>
bool eventually(F&& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fills every chunk with fixed values and records chunk lengths and stamps
// into fixed storage, so rendering allocates nothing.
class RecordingRender final : public OutputRenderState {
public:
    RecordingRender(float left, float right, std::atomic<std::uint64_t>* rendered = nullptr)
        : left_(left), right_(right), rendered_(rendered) {}

    void render_chunk(std::span<float> left, std::span<float> right,
                      std::optional<pcm::HostInstant> chunk_playback) noexcept override {
        for (float& s : left) s = left_;
        for (float& s : right) s = right_;
        if (chunks < lengths.size()) {
            lengths[chunks] = left.size();
            stamps[chunks] = chunk_playback;
        }
        ++chunks;
        if (rendered_) rendered_->fetch_add(left.size());
    }

    std::size_t chunks = 0;
    std::array<std::size_t, 16> lengths{};
    std::array<std::optional<pcm::HostInstant>, 16> stamps{};

private:
    float left_, right_;
    std::atomic<std::uint64_t>* rendered_;
};

}  // namespace orrin::cpal::testing
