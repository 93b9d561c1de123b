// Picture sizes over arbitrary file bytes. The reader must answer from a few small
// reads whatever the bytes claim, so this harness runs under tight memory limits: a
// reader that allocated from a stated size (pixels, a directory of 65535 entries
// beyond the data) would exceed them.

#include "fuzz_check.h"

#include "readers/picture_size.h"

#include <limits>
#include <vector>

using namespace korvi;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Put before the caller's own flags, which therefore still win.
    static std::vector<char*> args;
    static char rss[] = "-rss_limit_mb=1024";
    static char malloc[] = "-malloc_limit_mb=16";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), {rss, malloc});
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PictureSize s = ReadPictureSize(platform::MemorySource(platform::ByteView(data, size)));
    fuzz::Check((s.width == 0) == (s.height == 0), "only one side is 0");
    fuzz::Check(s.width <= static_cast<unsigned>(std::numeric_limits<int>::max()) &&
                    s.height <= static_cast<unsigned>(std::numeric_limits<int>::max()),
                "a side beyond any real picture");
    return 0;
}
