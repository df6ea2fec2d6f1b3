// The BASIC program and variables line builders over arbitrary memory: the input is laid
// over the system variables and the area after them.
#include <algorithm>

#include "fuzz/fuzz_common.h"
#include "spectrum/listings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::fuzz::Harness h;
    std::size_t n = std::min<std::size_t>(size, 0x10000 - 0x5C00);
    for (std::size_t i = 0; i < n; ++i) h.app.writeByte(static_cast<std::int32_t>(0x5C00 + i), data[i]);
    // The same bytes again at the top, where PROG and VARS may point.
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 0x4000); ++i)
        h.app.writeByte(static_cast<std::int32_t>(0x10000 - 0x4000 + i), data[i]);
    for (bool codes : {false, true})
        for (bool format : {false, true}) (void)qelt::formatBasicProgram(h.app, codes, format, 38);
    (void)qelt::formatBasicProgram(h.app, true, true, 78);
    (void)qelt::formatBasicVariables(h.app, 40);
    (void)qelt::formatBasicVariables(h.app, 78);
    (void)qelt::formatSystemVariables(h.app, 40);
    (void)qelt::formatMemoryMap(h.app);
    return 0;
}
