/*
 * Serialises a record tree, whose members are single values, records or lists of records, by
 * joining compact JSON fragments made by the flat record writer. The pretty form is obtained by
 * parsing that joined text and writing it again, so both forms come from one source. Publishing
 * saves the pretty form and prints the compact one.
 */
#include <utility>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"

namespace orrin::vale::app {

using service::BoxedError;

namespace {

// One value's compact text, taken from a one-member record.
std::string scalar_text(const RecordValue& value) {
    // For the number 5 the record is {"v":5}, seven characters; skipping the five opening ones and
    // the closing brace leaves 5. This relies on the compact layout putting no spaces around the
    // colon. An empty result from record_compact becomes null.
    const std::string one = record_compact(AcceptanceRecord{{"v", value}});
    constexpr std::size_t kOpen = 5;  // {"v":
    return one.size() > kOpen ? one.substr(kOpen, one.size() - kOpen - 1) : std::string("null");
}

std::string member_text(const RecordMember& member) {
    if (const auto* v = std::get_if<RecordValue>(&member)) return scalar_text(*v);
    if (const auto* r = std::get_if<AcceptanceRecord>(&member)) return record_compact(*r);
    std::string out = "[";
    for (const AcceptanceRecord& r : std::get<std::vector<AcceptanceRecord>>(member)) {
        // A size above 1 means something already follows the opening bracket, so the first record
        // gets no comma. An empty list gives [].
        if (out.size() > 1) out += ',';
        out += record_compact(r);
    }
    return out + "]";
}

}  // namespace

Result<std::string, BoxedError> record_tree_text(const RecordTree& tree, bool pretty) {
    std::string compact = "{";
    for (const auto& [key, member] : tree) {
        if (compact.size() > 1) compact += ',';
        // The key also goes through scalar_text, which gives it the same quoting and escaping as a
        // text value.
        compact += scalar_text(key) + ":" + member_text(member);
    }
    compact += "}";
    if (!pretty) return compact;
    const auto json_error = [](const json::Error& e) { return service::kind_error("Json", e.message()); };
    // Parsing also checks the hand-joined text: a malformed join is returned here as a Json error.
    // The compact path returns earlier, without this check.
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document doc, json::Document::parse(compact), json_error);
    json::Writer w(json::Layout::Pretty);
    w.value(doc.root());
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, std::move(w).finish(), json_error);
    return text;
}

// Both forms are ready before the file is touched, and the stream is written only after the file
// succeeds.
AcceptanceStatus publish_record_tree(const std::filesystem::path& path, const RecordTree& tree, std::FILE* out) {
    ORRIN_ASSIGN_OR_RETURN(const std::string pretty, record_tree_text(tree, true));
    ORRIN_ASSIGN_OR_RETURN(const std::string compact, record_tree_text(tree, false));
    ORRIN_TRY(write_acceptance_artifact(path, pretty));
    return service::write_output(out, compact + "\n");
}

}  // namespace orrin::vale::app
