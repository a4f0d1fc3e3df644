// Deterministic benchmark documents of three shapes: a patch (node parameter
// maps and one long PCM array), social-media status text (strings, escapes,
// small and 64-bit integers) and map coordinates (long arrays of decimals with
// 16 to 18 significant digits).
#pragma once

#include <string>
#include <vector>

namespace orrin::json::bench {

struct PatchModel {
    std::vector<std::vector<float>> parameters;  // per node
    std::vector<float> pcm;
};
const PatchModel& patch_model();
std::string write_patch(const PatchModel& model);

const std::string& patch_document();
const std::string& status_document();
const std::string& coordinate_document();

}  // namespace orrin::json::bench
