// RAR block headers over arbitrary bytes.

#include "fuzz_check.h"

#include "readers/rar_info.h"

using namespace korvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::MemorySource src{platform::ByteView(data, size)};
    const RarInfo info = ReadRarInfo(src);
    fuzz::Check(info.version == 0 || info.version == 4 || info.version == 5, "odd version");
    // Text may be absent with hasComment set, but never present without it; present text stays
    // within twice kMaxRarComment bytes.
    if (info.comment) {
        fuzz::Check(info.hasComment, "comment text without a comment");
        fuzz::Check(info.comment->size() <= 2 * kMaxRarComment, "comment over the cap");
        fuzz::CheckText(*info.comment, "comment is not UTF-8");
    }
    return 0;
}
