// Converting an old library file: the text of 12,500 to 50,000 items into the database
// (its time should grow linearly with the file), and the whole file conversion of
// 50,000 items, with the load check and the atomic write.

#include "core/library/db_convert.h"
#include "core/library/database.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

std::string oldLibrary(int items)
{
    std::mt19937 rng(1);
    std::string s = "[options]\r\nbfirsttime=0\r\n[musicsupport]\r\ncount=2\r\n1=mp3\r\n2=wma\r\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        s += "[" + n + "]\r\nid=mu_Song" + n + "abcde01234xyzxyzxyzxy\r\ntype=5\r\nformat=mp3\r\n" +
             "name=Song number " + n + "\r\nartist=Artist " + std::to_string(rng() % 2000) +
             "\r\nalbum=Album " + std::to_string(rng() % 5000) +
             "\r\nmusicgenre=Rock\r\npath=/home/user/Music/Artist/Album/Song number " + n +
             ".mp3\r\nsize=" + std::to_string(3000000 + rng() % 5000000) + "\r\n";
    }
    return s;
}

void BM_ConvertDBText(benchmark::State& state)
{
    const std::string text = oldLibrary(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        korvi::Database db;
        benchmark::DoNotOptimize(korvi::ConvertDBText(text, db));
        benchmark::DoNotOptimize(db.toString().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConvertDBText)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ConvertDBToXML(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "korvi-bench-db-convert";
    fs::create_directories(dir);
    std::ofstream(dir / "db.txt", std::ios::binary) << oldLibrary(50000);
    for (auto _ : state)
        benchmark::DoNotOptimize(korvi::ConvertDBToXML(dir / "db.txt", dir / "db.xml"));
    fs::remove_all(dir);
}
BENCHMARK(BM_ConvertDBToXML)->Unit(benchmark::kMillisecond);

} // namespace
