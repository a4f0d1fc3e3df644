// The audio output layer over alsa-lib.
#pragma once

#include <memory>
#include <string_view>

#include "orrin/cpal/host/device.hpp"

namespace orrin::cpal {

// Devices are the PCMs that the ALSA name hints list for output; "default" is
// the default device. A device is opened only under a name taken from that
// list or "default", never under a caller's string.
class AlsaHost final : public AudioHost {
public:
    std::unique_ptr<OutputDevice> default_output_device() override;
    Result<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() override;
    std::uint8_t pcm_class(std::string_view device_name) override;
};

// Reads the global ALSA configuration tree: 1 when the named PCM is of type
// "hw", or "plug" over a slave of type "hw"; 0 otherwise and on any failure.
std::uint8_t alsa_pcm_class(std::string_view device_name) noexcept;

}  // namespace orrin::cpal
