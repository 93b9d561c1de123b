// Making video thumbnails from 12-megapixel photos: 100 rounds, each making one thumbnail
// through ConvertToTHM and the same one with FreeImage's own load + bicubic rescale +
// JPEG save, once with the decoder's 1/8 reduction asked for as the program does
// (`freeimage_reduced_ms`, the floor: `ratio`) and once with a full decode
// (`freeimage_plain_ms`, `ratio_plain`). The counters are the medians per thumbnail.

#include "core/library/thumbnails.h"
#include "core/library/app_state.h"

#include "bench/median.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvi::bench::Median;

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

// One thumbnail a side.
double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void FreeImageThumbnail(const fs::path& src, const fs::path& out, int loadFlags)
{
    FIBITMAP* dib = FreeImage_Load(FreeImage_GetFileType(src.c_str(), 0), src.c_str(), loadFlags);
    FIBITMAP* small = FreeImage_Rescale(dib, 160, 120, FILTER_BICUBIC);
    FreeImage_Save(FIF_JPEG, small, out.c_str(), 0);
    FreeImage_Unload(small);
    FreeImage_Unload(dib);
}

// Each round makes one thumbnail of the same photo on every side, in an order that turns
// from round to round, so that all sides share the machine's state of that moment.
void BM_ThumbnailsVsFreeImage(benchmark::State& state)
{
    Photos& photos = Sources();
    korvi::AppState app;
    app.options.gDefaultDBPath = (photos.dir / "library").string();
    const fs::path out = photos.dir / "plain.jpg";
    std::vector<double> program, reduced, plain;
    std::size_t round = 0;
    for (auto _ : state) {
        const fs::path& src = photos.files[round % photos.files.size()];
        for (std::size_t k = 0; k < 3; ++k) {
            const auto start = std::chrono::steady_clock::now();
            switch ((round + k) % 3) {
            case 0:
                if (korvi::ConvertToTHM(app, src).empty())
                    state.SkipWithError("no thumbnail made");
                program.push_back(MsSince(start));
                break;
            case 1:
                // 4000 by 3000 at 1/8 still covers 160 by 120.
                FreeImageThumbnail(src, out, 500 << 16);
                reduced.push_back(MsSince(start));
                break;
            default:
                FreeImageThumbnail(src, out, 0);
                plain.push_back(MsSince(start));
                break;
            }
        }
        ++round;
    }
    std::error_code ec;
    fs::remove_all(photos.dir / "library", ec);
    state.counters["program_ms"] = Median(program);
    state.counters["freeimage_reduced_ms"] = Median(reduced);
    state.counters["freeimage_plain_ms"] = Median(plain);
    state.counters["ratio"] = Median(program) / Median(reduced);
    state.counters["ratio_plain"] = Median(program) / Median(plain);
}
BENCHMARK(BM_ThumbnailsVsFreeImage)->Iterations(kThumbnails)->Unit(benchmark::kMillisecond);

} // namespace
