/*
 * Applies one effect edit in place to an effect document. apply_effect_edit dispatches on the
 * edit's type, and handlers that address an existing node look it up first, so an unknown id is
 * refused before anything changes. Edits that can bring in newer features raise the document's
 * schema version and do not lower it again. Source and output ids are stored as given, since
 * judging the graph as a whole is not part of applying an edit.
 */
#include "orrin/sound_design/effects/edit.hpp"

#include <algorithm>
#include <iterator>

#include "orrin/fx/graph/compile.hpp"

namespace orrin::sound_design {

namespace {

using namespace effect_edits;

// Keeps the larger version: a document at 3 stays at 3 when an edit needs 2, and goes to 4 when an
// edit needs 4.
void raise_schema(fx::EffectDocument& document, std::uint32_t required) {
    document.schema_version = std::max(document.schema_version, required);
}

// The first node with `id`, changeable.
Result<fx::EffectNodeSpec*, AuthoringError> find_mutable(fx::EffectDocument& document, std::uint32_t id) {
    // Reuses the read-only lookup and turns its pointer into an index, which gives changeable
    // access without a const_cast. The result is valid until document.nodes changes size.
    ORRIN_ASSIGN_OR_RETURN(const fx::EffectNodeSpec* found, find_effect_node(document, id));
    return &document.nodes[static_cast<std::size_t>(found - document.nodes.data())];
}

// The node `id` when its input list has a connection at `index`.
Result<fx::EffectNodeSpec*, AuthoringError> find_connection(fx::EffectDocument& document, std::uint32_t id,
                                                            std::uint64_t index) {
    ORRIN_ASSIGN_OR_RETURN(fx::EffectNodeSpec * node, find_mutable(document, id));
    // Compared in 64 bits, so the casts to narrower or signed types in the handlers happen only on
    // an index known to be in range.
    if (index >= node->inputs.size()) return fail(AuthoringError::message("unknown effect connection"));
    return node;
}

// Visitor with one handler per effect edit. It holds a reference, so its const call operators
// still change the caller's document.
struct Apply {
    fx::EffectDocument& document;

    Status<AuthoringError> operator()(const SetParameter& edit) const {
        ORRIN_ASSIGN_OR_RETURN(fx::EffectNodeSpec * node, find_mutable(document, edit.node));
        // An edit without a value removes the stored entry, and removing one that is not there
        // succeeds too. The schema version is left as it is, because taking a parameter away needs
        // nothing newer.
        if (!edit.value) {
            node->parameters.erase(edit.parameter);
            return {};
        }
        node->parameters.insert_or_assign(edit.parameter, *edit.value);
        // The version needed depends on the node's kind as well as the parameter.
        raise_schema(document, fx::effect_parameter_required_version(node->kind.byte(), edit.parameter));
        return {};
    }
    Status<AuthoringError> operator()(const AddNode& edit) const {
        raise_schema(document, fx::effect_node_required_version(edit.spec));
        document.nodes.push_back(edit.spec);
        return {};
    }
    Status<AuthoringError> operator()(const ReplaceNode& edit) const {
        // Found by the id inside the new spec, so a replacement keeps its id and the connections
        // that name it still hold. The lookup comes before the schema is raised, so an unknown id
        // leaves the version alone.
        ORRIN_ASSIGN_OR_RETURN(fx::EffectNodeSpec * node, find_mutable(document, edit.spec.id));
        raise_schema(document, fx::effect_node_required_version(edit.spec));
        *node = edit.spec;
        return {};
    }
    Status<AuthoringError> operator()(const RemoveNode& edit) const {
        // Needed for the refusal: erase_if on its own would accept an unknown id and remove
        // nothing.
        ORRIN_TRY(find_effect_node(document, edit.node));
        std::erase_if(document.nodes, [&](const fx::EffectNodeSpec& n) { return n.id == edit.node; });
        // Connections are kept on the reading node, so every remaining node is searched for inputs
        // that came from the removed one. This can shift connection indices on those nodes.
        for (fx::EffectNodeSpec& n : document.nodes)
            std::erase_if(n.inputs, [&](const fx::EffectConnection& c) { return c.source == edit.node; });
        return {};
    }
    Status<AuthoringError> operator()(const AddConnection& edit) const {
        ORRIN_ASSIGN_OR_RETURN(fx::EffectNodeSpec * node, find_mutable(document, edit.node));
        node->inputs.push_back(fx::EffectConnection{edit.source, edit.gain});
        return {};
    }
    Status<AuthoringError> operator()(const RemoveConnection& edit) const {
        ORRIN_ASSIGN_OR_RETURN(fx::EffectNodeSpec * node, find_connection(document, edit.node, edit.index));
        // Connections after this one move down by one, so later edits must use the new indices.
        node->inputs.erase(std::next(node->inputs.begin(), static_cast<std::ptrdiff_t>(edit.index)));
        return {};
    }
    Status<AuthoringError> operator()(const SetConnection& edit) const {
        ORRIN_ASSIGN_OR_RETURN(fx::EffectNodeSpec * node, find_connection(document, edit.node, edit.index));
        // Replaces source and gain together; an edit meant to change one must carry the current
        // value of the other.
        node->inputs[static_cast<std::size_t>(edit.index)] = fx::EffectConnection{edit.source, edit.gain};
        return {};
    }
    Status<AuthoringError> operator()(const SetOutput& edit) const {
        document.output = edit.node;
        return {};
    }
    Status<AuthoringError> operator()(const ReplaceDocument& edit) const {
        // Takes over the whole document, its schema version included, so this is the one edit that
        // can lower the version.
        document = edit.document;
        return {};
    }
};

}  // namespace

// Gives the first node with `id` as a pointer into the document, for reading only. The pointer
// does not survive adding or removing nodes.
Result<const fx::EffectNodeSpec*, AuthoringError> find_effect_node(const fx::EffectDocument& document,
                                                                   std::uint32_t id) {
    const auto found =
        std::ranges::find_if(document.nodes, [id](const fx::EffectNodeSpec& node) { return node.id == id; });
    if (found == document.nodes.end()) return fail(AuthoringError::message("unknown effect node"));
    return &*found;
}

// Changes the caller's document directly and keeps no copy to go back to. A batch that must be
// dropped as a whole has to run on a working copy.
Status<AuthoringError> apply_effect_edit(const EffectEdit& edit, fx::EffectDocument& document) {
    return std::visit(Apply{document}, edit);
}

}  // namespace orrin::sound_design
