// Load and save of a 50,000-item library, against pugixml's own parse and save of the
// same text, and lookups by id in it.

#include "core/database.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>

namespace {

std::string makeLibrary(int items)
{
    std::mt19937 rng(1);
    std::ostringstream ss;
    ss << "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options><watch/>"
          "<musicsupport><format>mp3</format></musicsupport><saves/>";
    for (int i = 0; i < items; ++i) {
        ss << "<dbitem><id>mu_Song" << i
           << "abcde01234xyzxyzxyzxy</id><type>5</type><format>mp3</format>"
           << "<name>Song number " << i << "</name><artist>Artist " << rng() % 2000
           << "</artist><album>Album " << rng() % 5000 << "</album><musicgenre>Rock</musicgenre>"
           << "<path>/home/user/Music/Artist/Album/Song number " << i << ".mp3</path><size>"
           << 3000000 + rng() % 5000000 << "</size></dbitem>";
    }
    ss << "</file>";
    return ss.str();
}

const std::string& library()
{
    static const std::string text = makeLibrary(50000);
    return text;
}

// Made before any timing starts.
const std::string& kWarm = library();

void BM_PugixmlParseAndSave(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(library().data(), library().size());
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_PugixmlParseAndSave)->Unit(benchmark::kMillisecond);

void BM_DatabaseLoadAndSave(benchmark::State& state)
{
    for (auto _ : state) {
        korvi::Database db;
        db.loadString(library());
        // The first lookup builds the id index, as start-up's first query would.
        benchmark::DoNotOptimize(db.GetDBItemNode("mu_none"));
        benchmark::DoNotOptimize(db.toString().size());
    }
}
BENCHMARK(BM_DatabaseLoadAndSave)->Unit(benchmark::kMillisecond);

void BM_LookupById(benchmark::State& state)
{
    korvi::Database db;
    db.loadString(library());
    std::vector<std::string> ids;
    for (int i = 0; i < 10000; ++i)
        ids.push_back("mu_Song" + std::to_string(i * 5) + "abcde01234xyzxyzxyzxy");
    for (auto _ : state) {
        for (const std::string& id : ids)
            benchmark::DoNotOptimize(db.GetDBItemNode(id));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(ids.size()));
}
BENCHMARK(BM_LookupById)->Unit(benchmark::kMillisecond);

void BM_DistinctArtists(benchmark::State& state)
{
    korvi::Database db;
    db.loadString(library());
    int flip = 0;
    for (auto _ : state) {
        // A change to the field makes the next list rebuild.
        db.SetDBItemElement("mu_Song0abcde01234xyzxyzxyzxy", "artist", (flip++ & 1) ? "A" : "B");
        benchmark::DoNotOptimize(db.GetDistinctElementNodes(5, "artist").size());
    }
}
BENCHMARK(BM_DistinctArtists)->Unit(benchmark::kMillisecond);

} // namespace
