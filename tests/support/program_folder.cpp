#include "support/program_folder.h"

#include "core/app_life.h"
#include "core/options.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korvi::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("korvi-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& content) const
{
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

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

ProgramFolder::ProgramFolder(const std::string& dbXml)
{
    dir.write("db.xml", dbXml.empty() ? ShippedDatabase() : dbXml);
    app.appDir = dir.path();
    app.host = &host;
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
