// A factory sound as the bytes of its preset file, so that factory sounds and
// user files go through the same decoding and checks.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::plugin::coordinator::import {

// A patch compiled into a preset document titled with its name.
Result<sound_design::PresetDocument, std::string> patch_document(const synth::Patch& patch);

// Its current form with the builder's quality, titled with the patch's name.
Result<std::string, std::string> factory_sound_file(std::uint8_t index);

}  // namespace orrin::plugin::coordinator::import
