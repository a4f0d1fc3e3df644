/*
 * Wraps dlopen and dlsym, turning their null results into error texts.
 */
#include "orrin/base/shared_library.hpp"

#include <dlfcn.h>

#include <string>

namespace orrin {

Result<SharedLibrary, std::string> SharedLibrary::open(const char* file_name) {
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* handle = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return fail(std::string("cannot open ") + file_name + ": " + ::dlerror());
    // Only the pointer is kept for later messages, so the name must outlive the object.
    return SharedLibrary(handle, file_name);
}

Result<void*, std::string> SharedLibrary::symbol_address(const char* name) const {
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) return fail(std::string(file_name_) + " lacks " + name);
    return symbol;
}

}  // namespace orrin
