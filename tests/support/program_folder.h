#pragma once
// A temporary program folder with its own AppState and FakeHost, removed afterwards.

#include "core/library/app_state.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>

namespace korvi::test {

class ProgramFolder {
public:
    // With `dbXml` empty, the shipped resources/db.xml is used.
    explicit ProgramFolder(const std::string& dbXml = {});
    // Lets the jobs still running end first, so that none outlives the test's folder
    // or the process's libraries.
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    // Loads db.xml into the state as start-up does, without the windows.
    void load();
    std::string readFile(const std::string& name) const;

    TempDir dir;
    FakeHost host;
    AppState app;
};

std::string ShippedDatabase();
std::string ReadWholeFile(const std::filesystem::path& p);
std::filesystem::path FixturesDir();
bool HaveFixtures();

} // namespace korvi::test
