// Failure of a construction plan of a prepared source (wavetable banks,
// prepared spectra, reconstruction storage): a refused shape or a size that
// does not fit 64 bits. The same two kinds as the budget's storage layouts.
#pragma once

#include "orrin/dsp/memory/resources.hpp"

namespace orrin::synth {

using ConstructionShapeError = dsp::StorageLayoutError;

}  // namespace orrin::synth
