// Preloaded into the program by the tests that play someone who plants links
// in a folder the program has just made: once a directory creation inside
// ORRIN_PLANT_ROOT succeeds, the links that ORRIN_PLANT_LINKS lists for that
// folder are made in it, before the program writes anything there. The list
// file holds one "<path under the root>\t<link target>" per line; each link
// made is noted as one line in the file of the list's name and ".planted".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using MkdirFn = int (*)(const char*, mode_t);
using MkdiratFn = int (*)(int, const char*, mode_t);

// The folder just made, relative to the root; none when it lies outside.
bool under_root(const fs::path& made, const fs::path& root, fs::path& relative) {
    const fs::path rel = made.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty() || *rel.begin() == "..") return false;
    relative = rel == "." ? fs::path() : rel;
    return true;
}

void plant_in(const fs::path& made) {
    const char* root = std::getenv("ORRIN_PLANT_ROOT");
    const char* list = std::getenv("ORRIN_PLANT_LINKS");
    if (root == nullptr || list == nullptr) return;
    const fs::path absolute = made.is_absolute() ? made : fs::current_path() / made;
    fs::path folder;
    if (!under_root(absolute, root, folder)) return;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const fs::path name = line.substr(0, tab);
        if (name.parent_path() != folder) continue;
        if (::symlink(line.substr(tab + 1).c_str(), (fs::path(root) / name).c_str()) == 0) {
            std::ofstream(std::string(list) + ".planted", std::ios::app) << name.string() << '\n';
        }
    }
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode) {
    static const auto real = reinterpret_cast<MkdirFn>(::dlsym(RTLD_NEXT, "mkdir"));
    const int made = real(path, mode);
    if (made == 0) {
        const int saved = errno;
        plant_in(path);
        errno = saved;
    }
    return made;
}

extern "C" int mkdirat(int dirfd, const char* path, mode_t mode) {
    static const auto real = reinterpret_cast<MkdiratFn>(::dlsym(RTLD_NEXT, "mkdirat"));
    const int made = real(dirfd, path, mode);
    // Only the forms whose folder the path alone names.
    if (made == 0 && (dirfd == AT_FDCWD || path[0] == '/')) {
        const int saved = errno;
        plant_in(path);
        errno = saved;
    }
    return made;
}
