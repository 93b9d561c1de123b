#pragma once
// Putting right what interrupted work left on the memory stick and in the library: a
// pulled stick, a killed process or a power cut can stop a copy at any step, and what
// it left is found by its names (platform/work_names.h) the next time the stick is
// connected or the program starts. Neither function touches program state or asks the
// window anything, so both may run on any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace korvi {

// Run once for each connection of the stick mounted at `drive`, before anything is
// written to it: in the folders the program writes (the photo, music and video folders
// with their group folders, the game folder with each game's folder, the save-data
// folder) temporary files are removed, folders sent only in part are removed, and saves
// set aside by an interrupted copy are put back or, where the copy finished, deleted.
// One line per thing done, for the run log.
std::vector<std::string> CleanUpStickAtConnection(const std::filesystem::path& drive);

// Run at start: the same for the save folders of the library in `libraryFolder`
// (Saves/<game>/<save>). One line per thing done.
std::vector<std::string> RecoverLibrarySaves(const std::filesystem::path& libraryFolder);

} // namespace korvi
