// The editor transport's reading and writing speed on an Admit carrying the
// largest factory patch, beside json-core's plain parse of the same bytes (the
// floor: the wire reader cannot be faster than the parse underneath it).
#include <benchmark/benchmark.h>

#include <string>

#include "orrin/json/document.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/frame.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::service::editor {
namespace {

// Four benchmarks share two function-local statics: admit() builds a request around the longest
// factory patch text, and admit_frame() encodes that request as a frame. Each static is built
// once, at its first use, and the benchmarks fetch it ahead of the timed loop, so building patches
// stays out of the figures. The frame decoder and the parse floor run on the same bytes and
// compare directly, while the version rule and the writer count the bytes of the patch text and of
// the payload.
std::string largest_factory_patch() {
    std::string largest;
    for (const auto& factory : synth::presets::factory_patches()) {
        std::string text = synth::patch_to_json(factory.build()).value();
        // Length is counted in bytes of JSON text, and the strict comparison keeps the first of
        // two equally long patches.
        if (text.size() > largest.size()) largest = std::move(text);
    }
    return largest;
}

const RequestWire& admit() {
    static const RequestWire request = [] {
        // One sound serves as both baseline and candidate, so the request carries the largest
        // patch text twice, each time with a graph that has no nodes.
        const SoundWire sound{largest_factory_patch(), R"({"nodes":[],"output":0})"};
        return RequestWire{RequestWire::Admit{RevisionDto{1, synth_host::RevisionKind::Authoring, 3, 9}, sound, sound,
                                              AllocationHistory{}, BindingsWire{}}};
    }();
    return request;
}

const std::string& admit_frame() {
    static const std::string bytes = [] {
        const Pair pair{{1, 2}, {3, 4}};
        // The request is encoded in two layers, first the payload and then the frame around it,
        // which is why the decoding benchmark needs two calls to get back to a request.
        return encode_frame(Request{pair, 1, write_request_payload(admit()).value()}).value();
    }();
    return bytes;
}

void BM_DecodeFrameAndRequest(benchmark::State& state) {
    const std::string& bytes = admit_frame();
    for (auto _ : state) {
        auto frame = decode_frame(bytes);
        // std::get throws on any other kind of frame; admit_frame() encoded a Request, so that
        // alternative is the one expected here.
        auto request = read_request_payload(std::get<Request>(frame.value()).payload);
        benchmark::DoNotOptimize(request);
    }
    // The library wants the total over the whole run, hence the iterations times the size of one
    // frame.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeFrameAndRequest);

// The floor: the same bytes parsed once, with no record built.
void BM_JsonParseFloor(benchmark::State& state) {
    const std::string& bytes = admit_frame();
    for (auto _ : state) {
        auto document = json::Document::parse(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JsonParseFloor);

void BM_VersionRuleOnLargestPatch(benchmark::State& state) {
    const std::string& patch = std::get<RequestWire::Admit>(admit().value).candidate.patch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(patch_required_version(patch));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * patch.size()));
}
BENCHMARK(BM_VersionRuleOnLargestPatch);

void BM_WriteAdmit(benchmark::State& state) {
    const RequestWire& request = admit();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = write_request_payload(request);
        // The payload is shorter work than the frame and its size is known only once written, so
        // the loop keeps the last size for the byte count below.
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteAdmit);

}  // namespace
}  // namespace orrin::service::editor
