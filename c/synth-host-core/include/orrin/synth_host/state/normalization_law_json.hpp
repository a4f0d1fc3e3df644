// JSON form of a saved normalization law: an object tagged by "type"
// ("linear_parameter", "logarithmic_parameter", "integer_parameter", the same
// three with "64", "output_effect", "macro", "macro64", "global"), the values
// as the unsigned decimal integers of their binary64 bits:
//
//   {"type":"linear_parameter","minimum_bits":0,"maximum_bits":...,"authoring_maximum_bits":...}
//   {"type":"output_effect","minimum_bits":0,"maximum_bits":4607182418800017408,"discrete":false}
//   {"type":"macro"}
//   {"type":"global","id":19}
//
// Written compact with "type" first; read with "type" at any position. The two
// macro variants skip further keys; every other variant refuses them.
#pragma once

#include <string>

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth_host/state/normalization_law.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth_host {

Result<NormalizationLaw, json::Error> read_normalization_law(const json::Value& value);
void write_normalization_law(json::Writer& writer, const NormalizationLaw& law);
// The compact text alone.
std::string normalization_law_json(const NormalizationLaw& law);

}  // namespace orrin::synth_host
