// EBOOT.PBP files: the PARAM.SFO lookup and both picture extractions, on a temporary
// file. An extracted picture must be exactly the section its header names.

#include "fuzz_check.h"

#include "readers/pbp.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace korvi;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs one extractor into `out`. On success the file must equal the input bytes between the
// little-endian offsets at bytes 4*first and 4*(first+1): words 3 and 4 for icon0, 6 and 7 for
// pic1.
void CheckPicture(const Bytes& input, const fs::path& pbp, const fs::path& out, int first,
                  bool (*extract)(const fs::path&, const fs::path&))
{
    // Removed first so a file left by an earlier input cannot pass as this run's output.
    fs::remove(out);
    bool ok = extract(pbp, out);
    // The return value and the file's presence must agree in both directions.
    fuzz::Check(ok == fs::exists(out), "result and output file disagree");
    if (!ok)
        return;
    platform::ByteView header(input);
    // Reached only after a successful extraction, which this harness takes to mean both offsets
    // lie within the input.
    std::uint32_t start = *header.u32le(4 * first), end = *header.u32le(4 * (first + 1));
    std::ifstream in(out, std::ios::binary);
    Bytes picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::Check(start < end && end <= input.size() &&
                    picture == Bytes(input.begin() + start, input.begin() + end),
                "extracted picture is not the section");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, data + size);
    const fs::path pbp = fuzz::WorkDir() / "EBOOT.PBP";
    {
        std::ofstream out(pbp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The value is not compared, only required to be valid UTF-8.
    fuzz::CheckText(GetPBPSFOValue(pbp, "TITLE"), "value is not UTF-8");
    CheckPicture(input, pbp, fuzz::WorkDir() / "icon0.png", 3, &ExtractPBPIcon0);
    CheckPicture(input, pbp, fuzz::WorkDir() / "pic1.png", 6, &ExtractPBPPic1);
    return 0;
}
