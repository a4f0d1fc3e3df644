// The module's three exports, the only symbols it makes visible (the version
// script hides the rest). The module has no global state: ModuleEntry and
// ModuleExit only answer.
#include "orrin/plugin/factory/factory.hpp"

extern "C" {
__attribute__((visibility("default"))) void* GetPluginFactory();
__attribute__((visibility("default"))) bool ModuleEntry(void* handle);
__attribute__((visibility("default"))) bool ModuleExit();

void* GetPluginFactory() { return orrin::plugin::create_plugin_factory(); }
bool ModuleEntry(void*) { return true; }
bool ModuleExit() { return true; }
}
