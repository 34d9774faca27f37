// libFuzzer entry point of the bundle target (BundleTarget): the store, the analytics queue,
// the input script, and a build list with its boot scene, in one input.
// Anything it finds unsound stops the run with a message and an abort, so that libFuzzer keeps
// the input; crashes, leaks and sanitizer reports stop it on their own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "BundleTarget.h"
#include "FuzzWorkspace.h"

// The workspace is made before the first input, which then costs what every other one does.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    boxpack::FuzzWorkspace::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong =
        boxpack::BundleTarget::Run(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
