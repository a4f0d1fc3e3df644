// What several plug-in fuzz targets build the same way: a state stream with
// the host's read faults taken from three input bytes, a framed state, and
// an editor view attached to a frame surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "../tests/view_peek.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/plugin/view/plug_view.hpp"

namespace orrin::plugin::fuzz {

// Bytes 0 to 2: the read chunk, then zero, false and over-long reads at call
// indexes 0 to 7 (a byte below 0x80: none).
inline testing::StreamFaults stream_faults(const std::uint8_t* first) {
    const auto call_index = [](std::uint8_t byte) -> std::optional<std::size_t> {
        if (byte < 0x80) return std::nullopt;
        return static_cast<std::size_t>(byte & 0x07);
    };
    testing::StreamFaults faults;
    faults.read_chunk = first[0] & 0x3F;
    faults.zero_read_at = call_index(first[1]);
    faults.false_read_at = call_index(static_cast<std::uint8_t>(first[1] << 4));
    faults.over_read_at = call_index(first[2]);
    return faults;
}

// A little-endian length, then the payload: the host state stream's framing.
inline std::vector<std::uint8_t> framed(std::string_view payload) {
    std::vector<std::uint8_t> bytes(4 + payload.size());
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    std::memcpy(bytes.data() + 4, payload.data(), payload.size());
    return bytes;
}

// An editor view of the minimal coordinator at 640 x 400 in a plug frame,
// attached to `descriptor` (the caller checks the answer); released at the end.
struct SurfaceView {
    testing::TestRunLoop loop;
    testing::TestPlugFrame frame{&loop};
    testing::host::IPlugView* view = nullptr;
    testing::host::tresult attached = testing::host::kResultFalse;

    explicit SurfaceView(view::FrameSurfaceDescriptor& descriptor) {
        view = reinterpret_cast<testing::host::IPlugView*>(
            view::create_plug_view(std::make_shared<view::ViewHost>(), view::minimal_coordinator(), 1));
        testing::host::ViewRect small{0, 0, 640, 400};
        view->onSize(&small);
        view->setFrame(&frame);
        attached = view->attached(&descriptor, view::kSurfaceType);
    }
    ~SurfaceView() {
        view->removed();
        view->release();
    }
    SurfaceView(const SurfaceView&) = delete;
    SurfaceView& operator=(const SurfaceView&) = delete;
    std::shared_ptr<view::PlugViewShared> shared() const {
        return view::view_shared(reinterpret_cast<vst::IPlugView*>(view));
    }
};

}  // namespace orrin::plugin::fuzz
