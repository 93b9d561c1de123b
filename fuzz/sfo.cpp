// PARAM.SFO lookups over arbitrary blocks.

#include "fuzz_check.h"

#include "readers/pbp.h"

using namespace korvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::ByteView block(data, size);
    // Keys the builders use plus a lower-case spelling and a one-letter key; every value returned,
    // found or not, must be valid UTF-8.
    for (const char* key : {"TITLE", "title", "SAVEDATA_TITLE", "SAVEDATA_DETAIL",
                            "SAVEDATA_DIRECTORY", "CATEGORY", "A"})
        fuzz::CheckText(GetSFOValue(block, key), "value is not UTF-8");
    return 0;
}
