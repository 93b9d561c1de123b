/*
 * Builds a temporary program folder for tests: the constructor writes a database (the shipped one
 * when the text given is empty) and points the app at that folder and at a NullHost-style host,
 * and load() then reads the database, options, watch folders and file types in that order.
 */
#include "support/program_folder.h"

#include "core/app/app_life.h"
#include "core/library/options.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korvi::test {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ShippedDatabase()
{
    return ReadWholeFile(fs::path(KORVI_SOURCE_DIR) / "resources" / "db.xml");
}

fs::path FixturesDir()
{
    return fs::path(KORVI_FIXTURES_DIR);
}

bool HaveFixtures()
{
    return fs::is_directory(FixturesDir());
}

ProgramFolder::~ProgramFolder()
{
    // Background jobs get up to five seconds to stop before the folder goes away.
    app.jobs.shutdown(std::chrono::seconds(5));
}

ProgramFolder::ProgramFolder(const std::string& dbXml)
{
    dir.write("db.xml", dbXml.empty() ? ShippedDatabase() : dbXml);
    app.appDir = dir.path();
    app.host = &host;
    // A fixed seed makes any random choice repeat from run to run.
    app.rng.seed(12345);
}

void ProgramFolder::load()
{
    app.gDBPath = app.appDir / "db.xml";
    if (!LoadDB(app))
        throw std::runtime_error("test database does not load");
    LoadOptions(app);
    LoadWatchFolders(app);
    LoadSupportedFileTypes(app);
}

std::string ProgramFolder::readFile(const std::string& name) const
{
    return ReadWholeFile(dir.path() / name);
}

} // namespace korvi::test
