#pragma once

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace boxpack::test {

// Keeps the OpenGL libraries (the EGL and GLX dispatchers SDL opens, Mesa's vendor libraries and
// its DRI driver) loaded until the process ends. They are unloaded when the last window or
// context goes; what they still held then can no longer be named by the leak checker, which
// would report it as ours. Call it once a context exists.
inline void KeepGlDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            for (const char* part : {"_dri.so", "libEGL", "libGLX", "libGL.so", "libglapi"})
                if (name.find(part) != std::string::npos) {
                    static_cast<std::vector<std::string>*>(out)->push_back(name);
                    break;
                }
            return 0;
        },
        &drivers);
    // Already loaded: this only marks them as never to be unloaded.
    for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace boxpack::test
