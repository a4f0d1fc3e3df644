// Reads arbitrary bytes as a status, fence or revision record (the first byte
// chooses which). A record that decodes writes, reads back equal and writes
// the same text again; converting it gives the record or one error, and a
// converted record's own record is the one read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/json/writer.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/runtime/owner/status_json.hpp"

namespace {

using namespace orrin;
using namespace orrin::synth_host;

// Checks that status, fence and revision records survive a round trip. The entry point picks a
// record type by the first byte and hands the rest to round_trip, which parses, decodes, writes,
// decodes again and writes again, then passes the first record to a conversion check for its type.
// Input that does not parse or decode ends the run quietly, though a decode error must carry a
// text; any broken property aborts, which the fuzzer reports as a crash.
template <class Dto, class Read, class Write, class Convert>
void round_trip(std::string_view text, Read read, Write write, Convert convert) {
    auto doc = json::Document::parse(text);
    if (!doc) return;
    const auto dto = read(doc->root());
    if (!dto) {
        if (dto.error().text().empty()) std::abort();
        return;
    }
    json::Writer writer(json::Layout::Compact);
    write(writer, *dto);
    const auto written = std::move(writer).finish();
    if (!written) std::abort();
    auto again_doc = json::Document::parse(*written);
    if (!again_doc) std::abort();
    const auto again = read(again_doc->root());
    if (!again || !(*again == *dto)) std::abort();
    json::Writer second(json::Layout::Compact);
    write(second, *again);
    if (std::move(second).finish().value() != *written) std::abort();
    convert(*dto);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Needed before the lines below: they read the first byte, and size - 1 would wrap around at
    // zero.
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A first byte of 5 gives 5 % 3 = 2 and so a revision record.
    switch (data[0] % 3) {
        case 0:
            round_trip<StatusDto>(text, read_status_dto, write_status_dto, [](const StatusDto& dto) {
                const auto status = dto.status();
                // Compares the converted statuses, not the records as the fence and revision cases
                // do.
                if (status && !(StatusDto::from(*status).status() == status)) std::abort();
                // The answer is ignored; the call only has to return for the revision the record
                // itself names.
                if (status) (void)StatusDto::classify_revision(*status, dto.installed.owner, dto.installed.number);
            });
            break;
        case 1:
            round_trip<FenceDto>(text, read_fence_dto, write_fence_dto, [](const FenceDto& dto) {
                const auto fence = dto.fence();
                if (fence && !(FenceDto::from(*fence) == dto)) std::abort();
            });
            break;
        default:
            round_trip<RevisionDto>(text, read_revision_dto, write_revision_dto, [](const RevisionDto& dto) {
                const auto session = dto.session_revision();
                const auto authoring = dto.authoring_revision();
                if (session && authoring) std::abort();  // one kind only
                // A record that converts to neither kind passes, since both checks are then
                // skipped.
                if (session && !(RevisionDto::from(*session) == dto)) std::abort();
                if (authoring && !(RevisionDto::from(*authoring) == dto)) std::abort();
            });
            break;
    }
    return 0;
}
