/*
 * Sizes, allocates, reads and clears the sample histories behind delay effects. A layout is
 * computed and checked for overflow first, and the buffers are then built from it. Outside
 * address-sanitizer builds, the storage functions share one process-wide pool, which carves lines
 * out of large aligned areas under a mutex. Fractional reads interpolate between stored samples,
 * and the silence tests tell whether any buffer or filter state still holds a signal.
 */
#include "orrin/fx/history/history.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "orrin/base/assert.hpp"

namespace orrin::fx {
namespace {

// Lines of 2^61 samples or more are refused, so byte counts stay far from wrapping.
constexpr std::uint64_t kMaxHistorySamples = std::uint64_t{1} << 61;

// Both the alignment of each line and the unit its size is rounded to; since areas start on a
// multiple of it, every carved range does too.
constexpr std::size_t kLineAlignment = 64;

#if !defined(__SANITIZE_ADDRESS__)
// 2 MiB, the alignment of every area and the unit of its size.
constexpr std::size_t kHugePage = std::size_t{1} << 21;

// Areas of whole huge pages, each carved first-fit into 64-byte multiples;
// an area goes back to the system once nothing in it is live.
class LineStorage {
public:
    void* allocate(std::size_t bytes) {
        // Refused before rounding, so that neither rounding up here nor adding a huge page in
        // `map_area` can wrap.
        if (bytes > (std::size_t{1} << 60)) throw std::bad_alloc();
        const std::size_t n = rounded(bytes);
        const std::lock_guard lock(mutex_);
        // The map is ordered by address, so this finds the lowest range that is large enough, not
        // the tightest.
        auto it = std::find_if(free_.begin(), free_.end(), [n](const auto& range) { return range.second >= n; });
        if (it == free_.end()) {
            // Rounds up to whole huge pages: a 3 MiB request maps 4 MiB, and the last 1 MiB
            // becomes a free range.
            const std::size_t area = (n + kHugePage - 1) & ~(kHugePage - 1);
            const std::uintptr_t base = map_area(area);
            areas_.emplace(base, Area{area, 0});
            it = free_.emplace(base, area).first;
        }
        const std::uintptr_t start = it->first;
        const std::size_t left = it->second - n;
        // The line takes the front of the range, which changes the start the remainder is keyed
        // by, so the entry is replaced.
        free_.erase(it);
        if (left != 0) free_.emplace(start + n, left);
        area_of(start).live += n;
        return reinterpret_cast<void*>(start);
    }

    // No size is stored beside a line, so `bytes` must round to the same size as in `allocate`, or
    // the live count and free ranges go wrong.
    void free(void* p, std::size_t bytes) noexcept {
        const std::size_t n = rounded(bytes);
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::lock_guard lock(mutex_);
        // `upper_bound` finds the first area starting after the line, so the one before it is the
        // owner, even when the line begins at the area's base.
        const auto owner = std::prev(areas_.upper_bound(start));
        const std::uintptr_t base = owner->first;
        const std::uintptr_t end = base + owner->second.bytes;
        owner->second.live -= n;
        if (owner->second.live == 0) {
            // Drops every free range inside the area before it is unmapped, or a later request
            // could be given memory that is gone.
            free_.erase(free_.lower_bound(base), free_.lower_bound(end));
            unmap_area(base, owner->second.bytes);
            areas_.erase(owner);
            return;
        }
        std::uintptr_t from = start;
        std::size_t size = n;
        const auto next = free_.find(start + n);
        // Two areas may touch in memory; the bound keeps a range from growing into the next one,
        // which is unmapped separately.
        if (next != free_.end() && next->first < end) {
            size += next->second;
            free_.erase(next);
        }
        const auto after = free_.lower_bound(start);
        if (after != free_.begin()) {
            const auto before = std::prev(after);
            // With 128 free bytes at the base and 64 at base + 192, freeing the 64 bytes at base +
            // 128 joins all three into one range of 256 bytes at the base.
            if (before->first >= base && before->first + before->second == start) {
                from = before->first;
                size += before->second;
                free_.erase(before);
            }
        }
        // Inserting a node can throw, and an exception leaving this noexcept function would end
        // the program.
        try {
            free_.emplace(from, size);
        } catch (const std::bad_alloc&) {
            // Without a node for it the range stays unused until its area empties.
        }
    }

private:
    struct Area {
        std::size_t bytes = 0;
        // Sum of the rounded sizes handed out; 0 means the whole area can go back.
        std::size_t live = 0;
    };

    static std::size_t rounded(std::size_t bytes) noexcept {
        // 100 bytes become 128, and 0 bytes become 64, so even an empty request gets an address of
        // its own.
        return std::max<std::size_t>((bytes + kLineAlignment - 1) & ~(kLineAlignment - 1), kLineAlignment);
    }

    // The address must lie in a mapped area, and the caller must hold the mutex.
    Area& area_of(std::uintptr_t p) noexcept { return std::prev(areas_.upper_bound(p))->second; }

    // Huge-page backing is a request: where the kernel refuses, the area
    // stays in ordinary pages.
    static std::uintptr_t map_area(std::size_t bytes) {
#if defined(__linux__)
        // `mmap` aligns only to ordinary pages, so one extra huge page is mapped to leave room for
        // an aligned start; the surplus at both ends is unmapped below.
        void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto first = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t base = (first + kHugePage - 1) & ~(kHugePage - 1);
        // `munmap` rejects a length of 0, so an already aligned start skips this and the whole
        // extra huge page is cut off as the tail.
        if (base != first) munmap(raw, base - first);
        if (const std::uintptr_t tail = first + bytes + kHugePage - (base + bytes); tail != 0) {
            munmap(reinterpret_cast<void*>(base + bytes), tail);
        }
        static_cast<void>(madvise(reinterpret_cast<void*>(base), bytes, MADV_HUGEPAGE));
        return base;
#else
        return reinterpret_cast<std::uintptr_t>(::operator new (bytes, std::align_val_t{kHugePage}));
#endif
    }

    static void unmap_area(std::uintptr_t base, std::size_t bytes) noexcept {
#if defined(__linux__)
        munmap(reinterpret_cast<void*>(base), bytes);
#else
        ::operator delete (reinterpret_cast<void*>(base), std::align_val_t{kHugePage});
#endif
    }

    // Guards both maps, which must change together.
    std::mutex mutex_;
    std::map<std::uintptr_t, Area> areas_;        // base -> area
    std::map<std::uintptr_t, std::size_t> free_;  // start -> bytes, within one area, merged with neighbours
};

// Never destroyed: lines with static storage may outlive any other static.
LineStorage& line_storage() {
    static LineStorage* storage = new LineStorage;
    return *storage;
}
#endif

}  // namespace

namespace history_detail {

// Under the address sanitizer each line keeps its own allocation, so a read
// past its end meets the sanitizer's guard instead of the next line.
#if defined(__SANITIZE_ADDRESS__)
void* line_storage_allocate(std::size_t bytes) { return ::operator new (bytes, std::align_val_t{kLineAlignment}); }
void line_storage_free(void* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{kLineAlignment}); }
#else
void* line_storage_allocate(std::size_t bytes) { return line_storage().allocate(bytes); }
void line_storage_free(void* p, std::size_t bytes) noexcept { line_storage().free(p, bytes); }
#endif

}  // namespace history_detail

HistoryBuffer::HistoryBuffer(std::uint64_t capacity) : samples_(capacity, 0.0f) {}

void HistoryBuffer::clear() noexcept {
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    // The count is reset along with the samples it describes.
    nonzero_count_ = 0;
    write_position_ = 0;
}

float history_read_with_input(const HistoryBuffer& buffer, float input, double delay) noexcept {
    if (delay < 1.0) return history_detail::linear_of(input, buffer.at(1), static_cast<float>(delay));
    return history_detail::linear(buffer, history_detail::split_delay(delay));
}

// Limits the swing evenly on both sides so the delay stays within 2 and 2·base - 2: with base 10,
// an offset of -9.5 reads at 2 and one of 20 reads at 18. At base 2 no swing is left.
std::pair<float, float> history_read_modulated(const HistoryBuffer& buffer, double base, double offset) noexcept {
    check(base >= 2.0, "modulated history reads need a base delay of at least 2 samples");
    // fmax/fmin take a NaN offset to the lower bound instead of passing it on.
    const double d = base + std::fmin(std::fmax(offset, 2.0 - base), base - 2.0);
    const history_detail::Split s = history_detail::split_delay(d);
    return {history_detail::cubic(buffer, s), history_detail::linear(buffer, s)};
}

Result<HistoryLayout, StorageLayoutError> history_layout(std::span<const double> durations_ms, double sample_rate) {
    const std::size_t count = durations_ms.size();
    // Only 2, 4, 6 or 8 lines are accepted.
    if (count == 0 || count > 8 || count % 2 != 0) return fail(StorageLayoutError::InvalidShape);
    HistoryLayout layout;
    layout.count = static_cast<std::uint8_t>(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Rounds up so the line covers the full duration: 0.5 ms at 44100 Hz is 22.05 frames,
        // giving 23, then 26 samples and 104 bytes.
        const double scaled = std::ceil((durations_ms[k] * sample_rate) * 0.001);
        // A negative or NaN product counts as 0.
        const double frames = scaled > 0.0 ? scaled : 0.0;
        // Checked while still a double, because converting an infinite or too large value to an
        // integer would be undefined.
        if (!(frames < static_cast<double>(kMaxHistorySamples - 3))) return fail(StorageLayoutError::CapacityOverflow);
        const std::uint64_t samples = static_cast<std::uint64_t>(frames) + 3;
        const HistoryLine line{samples, samples * 4};
        // Compares with the room left before adding; each line fits in 64 bits, but the sum of
        // several might not.
        if (line.bytes > ~std::uint64_t{0} - layout.bytes) return fail(StorageLayoutError::CapacityOverflow);
        layout.lines[k] = line;
        layout.bytes += line.bytes;
        layout.allocations += 1;
    }
    return layout;
}

std::vector<HistoryBuffer> allocate_history_lines(const HistoryLayout& layout) {
    std::vector<HistoryBuffer> lines;
    // Reserving up front keeps the buffers from being moved while the vector fills.
    lines.reserve(layout.count);
    for (const HistoryLine& line : layout.view()) lines.emplace_back(line.samples);
    return lines;
}

// The length of 24 ms in whole frames, 1152 at 48000 Hz; a zero, negative or NaN rate gives 0.
std::uint64_t crossfade_frames(double sample_rate) noexcept {
    const double frames = std::round(0.024 * sample_rate);
    if (!(frames > 0.0)) return 0;
    // The constant is 2^64, the first value the integer cannot hold, so from there on the result
    // saturates.
    if (frames >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(frames);
}

void clear_histories(std::initializer_list<std::span<HistoryBuffer>> groups) noexcept {
    for (const std::span<HistoryBuffer> group : groups) {
        for (HistoryBuffer& b : group) b.clear();
    }
}

// True when there are no groups or no buffers, and it stops at the first buffer that is not
// silent.
bool histories_silent(std::initializer_list<std::span<const HistoryBuffer>> groups) noexcept {
    for (const std::span<const HistoryBuffer> group : groups) {
        for (const HistoryBuffer& b : group) {
            if (!b.is_silent()) return false;
        }
    }
    return true;
}

bool states_silent(std::initializer_list<std::span<const float>> states) noexcept {
    for (const std::span<const float> state : states) {
        for (const float v : state) {
            // Negative zero counts as silent, while NaN does not, since it compares unequal to 0.
            if (v != 0.0f) return false;
        }
    }
    return true;
}

}  // namespace orrin::fx
