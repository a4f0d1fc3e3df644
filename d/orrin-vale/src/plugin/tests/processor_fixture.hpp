// A processor driven as a host drives it: through its tables, with the kit's
// streams and block input, and output buffers the test owns.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"

namespace orrin::plugin::processor_testing {

namespace host = testing::host;

// Two channels of n frames, filled with `fill`, and the records that point
// at them.
struct Output {
    // Both channels get the same length, which filled_with and the short form of run rely on.
    explicit Output(std::size_t frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) { aim(); }
    // The records hold raw pointers into the vectors and into this object, so after a vector is
    // resized or the struct is copied they point at the old storage until this is called again.
    void aim() {
        pointers[0] = left.data();
        pointers[1] = right.data();
        bus.numChannels = 2;
        bus.silenceFlags = 0;
        bus.channelBuffers32 = pointers;
    }
    // Compares bit patterns, not values: -0.0f does not match 0.0f, and a NaN matches a NaN of the
    // same bits.
    bool filled_with(float v) const {
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (std::memcmp(&left[i], &v, sizeof v) != 0 || std::memcmp(&right[i], &v, sizeof v) != 0) return false;
        }
        return true;
    }
    std::vector<float> left, right;
    float* pointers[2];
    host::AudioBusBuffers bus{};
};

// Owns one processor block. The interface pointers and data() all look into that block, so none of
// them may be used after the destructor, and copying is deleted because two owners would release
// it twice.
class ProcessorHost {
public:
    ProcessorHost() {
        auto made = create_default_processor();
        EXPECT_TRUE(made) << (made ? std::string() : made.error().message());
        block_ = made.value();
        component = reinterpret_cast<host::IComponent*>(&block_->tables[0]);
        audio = reinterpret_cast<host::IAudioProcessor*>(&block_->tables[1]);
    }
    // One release through the component table is enough: audio is another table of the same block
    // and holds no reference of its own.
    ~ProcessorHost() { component->release(); }
    ProcessorHost(const ProcessorHost&) = delete;
    ProcessorHost& operator=(const ProcessorHost&) = delete;

    ProcessorData& data() { return block_->data; }
    synth_host::Owner& owner() { return *block_->data.owner; }
    void* table(std::size_t k) { return &block_->tables[k]; }

    host::tresult setup(std::int32_t frames, double rate = 48000.0) {
        host::ProcessSetup s{0, 0, frames, rate};
        return audio->setupProcessing(s);
    }
    // Set up, active and processing.
    void start(std::int32_t frames = 2048) {
        ASSERT_EQ(setup(frames), host::kResultOk);
        ASSERT_EQ(component->setActive(1), host::kResultOk);
        ASSERT_EQ(audio->setProcessing(1), host::kResultOk);
    }

    // Processes one block with no input buses. A null `out` makes a call without outputs;
    // otherwise `frames` must not exceed the length of its channels.
    host::tresult run(Output* out, std::int32_t frames, testing::ScriptedEventList* events = nullptr,
                      testing::ScriptedParameterChanges* changes = nullptr, host::ProcessContext* context = nullptr) {
        host::ProcessData d{};
        d.processContext = context;
        d.numSamples = frames;
        d.numOutputs = out != nullptr ? 1 : 0;
        d.outputs = out != nullptr ? &out->bus : nullptr;
        d.inputEvents = events;
        d.inputParameterChanges = changes;
        return audio->process(d);
    }
    host::tresult run(Output& out, testing::ScriptedEventList* events = nullptr,
                      testing::ScriptedParameterChanges* changes = nullptr) {
        return run(&out, static_cast<std::int32_t>(out.left.size()), events, changes);
    }

    // The state the host would store; empty when getState failed.
    std::vector<std::uint8_t> saved() {
        testing::MemoryStream stream;
        if (component->getState(&stream) != host::kResultOk) return {};
        return stream.bytes();
    }
    // The stream lives only for this call, and `faults` lets a test make its reads misbehave.
    host::tresult restore(std::vector<std::uint8_t> bytes, testing::StreamFaults faults = {}) {
        testing::MemoryStream stream(std::move(bytes), faults);
        return component->setState(&stream);
    }

    host::IComponent* component;
    host::IAudioProcessor* audio;

private:
    ProcessorObject::Block* block_;
};

// Drops the four length bytes that framed() writes without checking them against the rest; input
// shorter than four bytes gives an empty string.
inline std::string payload_of(const std::vector<std::uint8_t>& framed) {
    return framed.size() < 4 ? std::string() : std::string(framed.begin() + 4, framed.end());
}

// Puts the payload's length before it as four bytes, lowest first: 300 bytes are preceded by 44,
// 1, 0, 0, since 300 = 1 * 256 + 44.
inline std::vector<std::uint8_t> framed(std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace orrin::plugin::processor_testing
