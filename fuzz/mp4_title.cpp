// Device video titles over arbitrary tails.

#include "fuzz_check.h"

#include "readers/mp4_title.h"

using namespace korvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::ByteView bytes(data, size);
    // The reader sees at most the last 501 bytes of a file.
    platform::ByteView tail = bytes.mid(size > kMP4TailSize ? size - kMP4TailSize : 0);
    std::string title = GetMP4TitleFromTail(tail);
    fuzz::CheckText(title, "title is not UTF-8");
    for (unsigned char c : title)
        fuzz::Check(c >= 0x20 && c != 0x7F, "control character in the title");
    return 0;
}
