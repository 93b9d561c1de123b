#pragma once
// Save folders for the save-data tests: made from a few PARAM.SFO values, or copied
// from the real saves of the fixtures.

#include "saves/save_records.h"
#include "support/format_builders.h"
#include "support/program_folder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvi::test {

struct SaveValues {
    std::string game, title, detail, directory;
};

inline Bytes SaveParamBytes(const SaveValues& v)
{
    return BuildSFO({SFOText("SAVEDATA_DETAIL", v.detail),
                     SFOText("SAVEDATA_DIRECTORY", v.directory), SFOText("SAVEDATA_TITLE", v.title),
                     SFOText("TITLE", v.game)});
}

inline void WriteBytes(const std::filesystem::path& file, const Bytes& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A save folder holding a PARAM.SFO with these values and a data file.
inline std::filesystem::path WriteSave(const std::filesystem::path& folder, const SaveValues& v)
{
    WriteBytes(folder / "PARAM.SFO", SaveParamBytes(v));
    WriteBytes(folder / "DATA.BIN", B("save data of " + v.title));
    return folder;
}

// "game: folder folder | game: folder" for a save list; empty for the empty list.
inline std::string SaveListSummary(const std::vector<SaveGame>& games)
{
    if (IsEmptySaveList(games))
        return "";
    std::string out;
    for (const SaveGame& g : games) {
        out += (out.empty() ? "" : " | ") + g.Name + ":";
        for (const SaveItem& s : g.Saves)
            out += " " + s.Folder;
    }
    return out;
}

// The real save folders, laid out as on a stick.
inline std::filesystem::path FixtureSaveData()
{
    return FixturesDir() / "psp" / "PSP" / "SAVEDATA";
}

// Copies a folder tree with default permissions, so that the copies may be written and
// deleted whatever the originals' permissions.
inline void CopyWritable(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        if (e.is_directory())
            CopyWritable(e.path(), to / e.path().filename());
        else
            WriteBytes(to / e.path().filename(), B(ReadWholeFile(e.path())));
    }
}

} // namespace korvi::test
