/*
 * Loads a plug-in binary with dlopen and calls its exported functions as a host would. open hands
 * out a Module only when all three functions were found, so the later calls need no null check.
 * The destructor calls exit only after an entry that succeeded and was not followed by exit, and
 * closes the library last.
 */
#include <dlfcn.h>

#include <utility>

#include "orrin/plugin/testing/host_kit.hpp"

namespace orrin::plugin::testing {

std::optional<Module> Module::open(const std::string& path, std::string* error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) *error = ::dlerror();
        return std::nullopt;
    }
    void* entry = ::dlsym(handle, "ModuleEntry");
    void* exit = ::dlsym(handle, "ModuleExit");
    void* factory = ::dlsym(handle, "GetPluginFactory");
    if (entry == nullptr || exit == nullptr || factory == nullptr) {
        if (error != nullptr) *error = "module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        ::dlclose(handle);
        return std::nullopt;
    }
    return Module(handle, entry, exit, factory);
}

// The source is left with a null handle, so its destructor returns at once and only the new owner
// exits and closes the library.
Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(other.entry_),
      exit_(other.exit_),
      factory_(other.factory_),
      entered_(std::exchange(other.entered_, false)) {}

Module::~Module() {
    if (handle_ == nullptr) return;
    if (entered_) exit();
    ::dlclose(handle_);
}

bool Module::entry() {
    // The module handle a host passes is its dlopen handle.
    const bool ok = reinterpret_cast<bool (*)(void*)>(entry_)(handle_);
    entered_ = entered_ || ok;
    return ok;
}

bool Module::exit() {
    // Cleared before the call, so the destructor does not run the exit function a second time,
    // whatever this call returns.
    entered_ = false;
    return reinterpret_cast<bool (*)()>(exit_)();
}

host::IPluginFactory* Module::factory() { return reinterpret_cast<host::IPluginFactory* (*)()>(factory_)(); }

void* Module::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace orrin::plugin::testing
