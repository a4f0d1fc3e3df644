// A module with the three entry points and no factory, for the kit's loader.
#include <cstdint>

namespace {
int entries = 0;
int exits = 0;
}  // namespace

extern "C" {
bool ModuleEntry(void* handle);
bool ModuleExit();
void* GetPluginFactory();
std::int64_t FixtureCalls();

__attribute__((visibility("default"))) bool ModuleEntry(void* handle) {
    ++entries;
    return handle != nullptr;
}
__attribute__((visibility("default"))) bool ModuleExit() {
    ++exits;
    return true;
}
__attribute__((visibility("default"))) void* GetPluginFactory() { return nullptr; }
// How often each ran, for the test.
__attribute__((visibility("default"))) std::int64_t FixtureCalls() { return entries * 1000 + exits; }
}
