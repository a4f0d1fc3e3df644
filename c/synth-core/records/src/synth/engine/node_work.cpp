/*
 * Charges one node's storage work by dispatching to the record for its kind.
 */
#include "orrin/synth/engine/node_work.hpp"

#include "orrin/synth/modular/kinds/records.hpp"

namespace orrin::synth {

void tally_node_storage(const NodeSpec& node, WorkCounts& counts) noexcept {
    kinds::record(node.kind.code()).work(node, counts);
}

}  // namespace orrin::synth
