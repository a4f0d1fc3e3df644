#include "orrin/service/timed_input/oracle.hpp"

namespace orrin::service {
namespace {

constexpr std::uint64_t nanos_per_second = 1'000'000'000;

}  // namespace

std::uint64_t TimedInputReference::frames(std::uint64_t offset_ns) const noexcept {
    // 128 bits: delay and offset times any u32 rate stays exact.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(delay_ns + offset_ns) * rate;
    return static_cast<std::uint64_t>((scaled + nanos_per_second / 2) / nanos_per_second);
}

TimedInputReference timed_input_reference(std::uint32_t rate) noexcept {
    TimedInputReference r;
    r.rate = rate;
    constexpr std::uint64_t window = 3ull * 512 * nanos_per_second;
    r.delay_ns = (window + rate - 1) / rate + 2'000'000;
    r.f1 = r.frames(3'000'000);
    r.f2 = r.frames(20'000'000);
    r.keyboard_end = r.f1 + r.f2 + rate / 100;
    r.end = r.f1 + r.f2 + rate / 10;
    return r;
}

}  // namespace orrin::service
