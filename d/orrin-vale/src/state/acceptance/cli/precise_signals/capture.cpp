/*
 * Answers each request for a case capture with the error "not built", using neither the folder nor
 * the index.
 */
#include "orrin/vale/app/acceptance_precise_signals.hpp"

namespace orrin::vale::app {

Result<EvidenceJson, std::string> capture_precise_case(const std::filesystem::path& case_folder,
                                                       std::uint8_t case_index) {
    (void)case_folder;
    (void)case_index;
    return fail(std::string("not built"));
}

}  // namespace orrin::vale::app
