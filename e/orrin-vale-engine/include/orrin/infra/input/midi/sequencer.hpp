// A thin MIDI input layer over the ALSA sequencer: a named client, the input
// ports other clients offer, and one connection whose thread hands each
// message with its timestamp in microseconds to a callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "orrin/base/error.hpp"

struct _snd_seq;
struct snd_midi_event;

namespace orrin::service {

struct SequencerPort {
    int client = 0;
    int port = 0;
    std::string name;
};

// Runs on the connection's thread, once per message: must neither allocate
// nor block. The timestamp counts from the connection's own queue start.
using SequencerCallback = void (*)(void* context, std::uint64_t timestamp_us,
                                   std::span<const std::uint8_t> message) noexcept;

class SequencerClient {
public:
    // Refused with the library's text when the sequencer cannot be opened.
    static Result<SequencerClient, std::string> open(const char* name);

    SequencerClient(SequencerClient&& other) noexcept;
    SequencerClient& operator=(SequencerClient&&) = delete;
    ~SequencerClient();

    int id() const noexcept;
    // Ports of other clients that can be read and subscribed to, in the
    // sequencer's order; a port without a name is left out.
    std::vector<SequencerPort> input_ports() const;

private:
    friend class SequencerConnection;
    explicit SequencerClient(_snd_seq* handle) noexcept : handle_(handle) {}
    _snd_seq* handle_;
};

class SequencerConnection {
public:
    // Subscribes `source` to a new local port named `local_port` on a queue
    // with real-time stamps, then starts the thread that calls `callback`.
    static Result<std::unique_ptr<SequencerConnection>, std::string> connect(SequencerClient client,
                                                                             const SequencerPort& source,
                                                                             const char* local_port,
                                                                             SequencerCallback callback, void* context);
    SequencerConnection(const SequencerConnection&) = delete;
    SequencerConnection& operator=(const SequencerConnection&) = delete;
    // Stops and joins the thread, then closes the client.
    ~SequencerConnection();

    // The largest message handed on whole; a longer system-exclusive message
    // reaches the callback cut to one byte more, so its length still shows it
    // is too long.
    static constexpr std::size_t kMessageBytes = 256;

private:
    SequencerConnection(SequencerClient client, snd_midi_event* parser, int wake_fd, SequencerCallback callback,
                        void* context) noexcept;
    void run() noexcept;
    void deliver_sysex(std::uint64_t timestamp_us, std::span<const std::uint8_t> chunk) noexcept;

    SequencerClient client_;
    snd_midi_event* parser_;
    int wake_fd_;
    SequencerCallback callback_;
    void* context_;
    std::atomic<bool> stop_{false};
    // System-exclusive reassembly, on the connection's thread only.
    std::array<std::uint8_t, kMessageBytes + 1> sysex_{};
    std::size_t sysex_length_ = 0;
    bool in_sysex_ = false;
    std::thread thread_;
};

}  // namespace orrin::service
