/*
 * Opens libxcb once, on first use, and fills a table of function pointers whose ok flag says
 * whether every symbol was resolved.
 */
#include "xcb_api.hpp"

#include <dlfcn.h>

#include <type_traits>

namespace orrin::ulvar::kit::child {

const XcbApi& xcb() {
    static const XcbApi api = [] {
        XcbApi a;
        void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return a;
        bool all = true;
        const auto load = [&](const char* name, auto& slot) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, name));
            // One missing symbol keeps the flag false for good, though the remaining slots are
            // still filled.
            all = all && slot != nullptr;
        };
#define ORRIN_XCB_LOAD(name) load(#name, a.name);
        ORRIN_XCB_FUNCTIONS(ORRIN_XCB_LOAD)
#undef ORRIN_XCB_LOAD
        load("xcb_big_requests_id", a.xcb_big_requests_id);
        a.ok = all;
        return a;
    }();
    return api;
}

}  // namespace orrin::ulvar::kit::child
