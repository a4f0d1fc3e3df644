// JSON forms of the source material of a patch: wavetables, spectra and samples.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/assets.hpp"

namespace orrin::synth {

Status<json::Error> read_wavetable(const json::Value& value, WavetableSpec& out);
Status<json::Error> read_spectrum(const json::Value& value, SpectrumSpec& out);
// A spectrum's `frames` alone: a list of frames, each a list of partials.
Status<json::Error> read_spectral_frames(const json::Value& value, std::vector<std::vector<SpectralPartial>>& out);
Status<json::Error> read_sample(const json::Value& value, SampleSpec& out);
void write_wavetable(json::Writer& writer, const WavetableSpec& table);
void write_spectrum(json::Writer& writer, const SpectrumSpec& spectrum);
void write_sample(json::Writer& writer, const SampleSpec& sample);

}  // namespace orrin::synth
