// A whole run of the compiler on an arbitrary source file: the bytes as they
// come, carriage returns, Ctrl-Z, zero and high bytes included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quillet_fuzz::make_artifact_prefix_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillet_fuzz::check_whole_run({}, std::string_view(reinterpret_cast<const char*>(data), size), {});
    return 0;
}
