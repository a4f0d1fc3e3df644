// The data kit's golden drawings: a sample of the node graph's bodies, chips,
// ports, cables and underline.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/testing/drawing.hpp"

namespace orrin::ulvar::data_kit::testing {

std::vector<gui::testing::Drawing> node_graph_drawings();

}  // namespace orrin::ulvar::data_kit::testing
