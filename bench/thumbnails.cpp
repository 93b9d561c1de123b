// Making video thumbnails from 12-megapixel photos: 100 thumbnails through ConvertToTHM,
// against FreeImage's own load + bicubic rescale + JPEG save of the same files in the
// same run (BM_FreeImagePlain: a full decode; BM_FreeImageReduced: the decoder's 1/8
// reduction asked for as the program does). Compare the time per iteration (one
// thumbnail each).

#include "core/library/thumbnails.h"
#include "core/library/app_state.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kSources = 4;
constexpr int kThumbnails = 100;

// Photos with detail in them (gradients and a noisy pattern), so that the JPEG decoder
// has real work to do.
struct Photos {
    Photos()
    {
        char tmpl[] = "/tmp/korvi-bench-thumbs-XXXXXX";
        dir = ::mkdtemp(tmpl);
        for (int i = 0; i < kSources; ++i) {
            FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, 24);
            unsigned seed = 1234u + static_cast<unsigned>(i);
            for (int y = 0; y < kHeight; ++y) {
                BYTE* line = FreeImage_GetScanLine(dib, y);
                for (int x = 0; x < kWidth; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int noise = static_cast<int>((seed >> 16) & 31);
                    line[3 * x + 0] = static_cast<BYTE>((x * 255 / kWidth + noise) & 0xFF);
                    line[3 * x + 1] = static_cast<BYTE>((y * 255 / kHeight + noise) & 0xFF);
                    line[3 * x + 2] = static_cast<BYTE>(((x ^ y) + i * 40) & 0xFF);
                }
            }
            const fs::path p = dir / ("photo" + std::to_string(i) + ".jpg");
            FreeImage_Save(FIF_JPEG, dib, p.c_str(), JPEG_QUALITYGOOD);
            FreeImage_Unload(dib);
            files.push_back(p);
        }
    }
    ~Photos()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::vector<fs::path> files;
};

Photos& Sources()
{
    static Photos photos;
    return photos;
}

void BM_ConvertToTHM(benchmark::State& state)
{
    Photos& photos = Sources();
    korvi::AppState app;
    app.options.gDefaultDBPath = (photos.dir / "library").string();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string made = korvi::ConvertToTHM(app, photos.files[i++ % photos.files.size()]);
        if (made.empty())
            state.SkipWithError("no thumbnail made");
    }
    std::error_code ec;
    fs::remove_all(photos.dir / "library", ec);
}

void FreeImageThumbnails(benchmark::State& state, int loadFlags)
{
    Photos& photos = Sources();
    const fs::path out = photos.dir / "plain.jpg";
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string src = photos.files[i++ % photos.files.size()].string();
        FIBITMAP* dib =
            FreeImage_Load(FreeImage_GetFileType(src.c_str(), 0), src.c_str(), loadFlags);
        FIBITMAP* small = FreeImage_Rescale(dib, 160, 120, FILTER_BICUBIC);
        FreeImage_Save(FIF_JPEG, small, out.c_str(), 0);
        FreeImage_Unload(small);
        FreeImage_Unload(dib);
    }
}

void BM_FreeImagePlain(benchmark::State& state)
{
    FreeImageThumbnails(state, 0);
}

void BM_FreeImageReduced(benchmark::State& state)
{
    // 4000 by 3000 at 1/8 still covers 160 by 120.
    FreeImageThumbnails(state, 500 << 16);
}

BENCHMARK(BM_ConvertToTHM)->Iterations(kThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeImagePlain)->Iterations(kThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeImageReduced)->Iterations(kThumbnails)->Unit(benchmark::kMillisecond);

} // namespace
