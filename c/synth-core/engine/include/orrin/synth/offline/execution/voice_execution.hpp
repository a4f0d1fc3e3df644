// An engine's offline voice execution: the worker count it was prepared
// with and the pool, built once per count and handed to every instrument that
// can render its voices in parallel. Configuration happens on a preparing
// thread under a lock that no render takes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "orrin/base/error.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/offline/pool.hpp"

namespace orrin::synth {

// What the engine's instruments ask of offline execution.
struct OfflineDemand {
    std::uint64_t max_workers = 0;
    std::uint64_t instruments = 0;
    std::uint64_t scratch_bytes = 0;
    friend bool operator==(const OfflineDemand&, const OfflineDemand&) = default;

    // One instrument's work buffer counted in: the most workers, the
    // instruments with a buffer, and their bytes.
    void add(const OfflineWorkBuffer& buffer) noexcept {
        max_workers = max_workers > buffer.workers ? max_workers : buffer.workers;
        instruments += buffer.present ? 1 : 0;
        scratch_bytes += buffer.bytes;
    }
};

struct OfflineRegistration {
    std::uint64_t workers = 0;
    bool registered = false;
    std::uint64_t scratch_bytes = 0;
    friend bool operator==(const OfflineRegistration&, const OfflineRegistration&) = default;
};

class VoiceExecution {
public:
    // `requested` 0 means automatic. The same count keeps an existing pool;
    // a refusal leaves the previous configuration.
    Status<OfflineExecutionError> configure(std::size_t requested, bool build_now);
    // Attaches the pool (built now when still absent) to an instrument that
    // wants workers.
    Result<OfflineRegistration, OfflineExecutionError> register_instrument(Instrument& instrument);

    bool configured() const;
    std::uint64_t workers() const;
    std::shared_ptr<OfflineVoiceExecutor> pool() const;

private:
    mutable std::mutex mutex_;
    bool configured_ = false;
    std::uint64_t workers_ = 0;
    std::shared_ptr<OfflineVoiceExecutor> pool_;
};

}  // namespace orrin::synth
