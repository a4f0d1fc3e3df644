#include "orrin/update/testing/files.hpp"

#include <openssl/evp.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "orrin/base/assert.hpp"
#include "orrin/update/hex.hpp"

namespace orrin::update::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "update-kit-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "testing: mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "testing: writing a file failed");
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr) == 1, "testing: digest failed");
    return hex_lower(std::span<const unsigned char>(digest, n));
}

}  // namespace orrin::update::testing
