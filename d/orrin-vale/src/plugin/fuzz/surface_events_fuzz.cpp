// Attaches the editor view to a frame surface whose descriptor fields and
// input events come from arbitrary bytes (24 a event, counts that overstate
// the buffer's capacity) and runs ticks: nothing may crash, a tick reads at
// most four batches, and the view's own queue stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host_fixtures.hpp"

namespace {

using namespace orrin::plugin;
namespace host = testing::host;

struct FuzzSurface {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint32_t reads = 0;

    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

void present_frame(void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {}
void set_cursor_code(void*, std::uint8_t) {}
std::uint32_t read_fuzz_events(void* context, void* buffer, std::uint32_t capacity) {
    auto* s = static_cast<FuzzSurface*>(context);
    ++s->reads;
    const std::uint32_t claimed = s->next();  // may exceed what was written
    const std::uint32_t n = claimed < capacity ? claimed : capacity;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < n * sizeof(view::SurfaceEvent); ++i) out[i] = s->next();
    return (s->next() & 1) != 0 ? claimed * 5 : claimed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSurface surface{data, size};
    view::FrameSurfaceDescriptor d{};
    d.version = (surface.next() & 3) == 0 ? 2u : 1u;
    d.size = (surface.next() & 7) == 0 ? 40u : 48u;
    d.context = &surface;
    d.present = &present_frame;
    d.read_events = &read_fuzz_events;
    d.reserved = &surface;
    d.set_cursor = &set_cursor_code;

    fuzz::SurfaceView surface_view(d);
    host::IPlugView* v = surface_view.view;
    if ((d.version != 1 || d.size < 48) && surface_view.attached != host::kInvalidArgument) std::abort();
    auto shared = surface_view.shared();
    for (int tick = 0; tick < 4 && surface.at < size; ++tick) {
        const std::uint32_t before = surface.reads;
        if (surface.next() & 1) v->onWheel(static_cast<float>(surface.next()));
        view::run_tick(shared, view::probe(*shared).value().generation);
        if (surface.reads - before > view::kSurfaceBatches) std::abort();
        if (view::probe(*shared).value().pending.size() > view::kEventLimit) std::abort();
    }
    return 0;
}
