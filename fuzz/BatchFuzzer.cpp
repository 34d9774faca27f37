// libFuzzer entry point of the batch target (BatchTarget): the collector's request bodies.
// Anything it finds unsound stops the run with a message and an abort, so that libFuzzer keeps
// the input; crashes, leaks and sanitizer reports stop it on their own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "BatchTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong =
        boxpack::BatchTarget::Run(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
