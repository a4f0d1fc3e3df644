// The shared render digest under the name the runtime tests use.
#pragma once

#include "orrin/testing/render_digest.hpp"

namespace orrin::synth::testing_render {

using orrin::testing::digest;

}  // namespace orrin::synth::testing_render
