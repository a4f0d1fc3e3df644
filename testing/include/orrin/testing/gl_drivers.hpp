// Mesa's DRI drivers keep a few allocations for the life of the process and
// are unloaded when the last GL context goes, before the leak check runs: the
// check then reports their allocations from an unknown module, which no
// suppression can name. Pinning the loaded drivers keeps their names, so the
// driver suppressions in lsan.supp apply.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace orrin::testing {

inline void keep_gl_drivers_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") || name.find("libgallium") != std::string_view::npos) {
                // RTLD_NOLOAD only takes a reference to what is loaded; RTLD_NODELETE keeps it.
                static_cast<void>(dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
            }
            return 0;
        },
        nullptr);
}

}  // namespace orrin::testing
