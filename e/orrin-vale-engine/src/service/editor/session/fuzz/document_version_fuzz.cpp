// Arbitrary bytes read as a document header: a version or the reader's error,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/service/editor/session/document_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto version =
        orrin::service::editor::read_document_version(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)version;
    return 0;
}
