#pragma once
// Adding the media files of a zip or RAR archive: they are extracted into a fresh folder
// of their own under TEMPUNZIP, added to the library, optionally grouped under the
// archive's name, and moved into the media folders. The folder is removed at the end.

#include <cstdint>
#include <string>

namespace korvi {

struct AppState;

enum class ArchiveKind { Zip, Rar };

// How far an archive may expand: past `ratio` times its own size and past `floor` bytes
// at once, extraction stops.
struct ArchiveLimits {
    std::uint64_t ratio = 100;
    std::uint64_t floor = 4ull * 1000 * 1000 * 1000;
};

void AddZipFile(AppState& app, const std::string& sPath, bool bGroup);
void AddRarFile(AppState& app, const std::string& sPath, bool bGroup);
// Both of the above; a failure shows its message and ends this archive's import with
// nothing added. False then (and when closing began during the extraction).
bool ImportArchive(AppState& app, const std::string& sPath, ArchiveKind kind, bool bGroup,
                   const ArchiveLimits& limits = {});

// The folder every import makes its own folder in, under the library folder.
inline constexpr const char* kTempUnzip = "TEMPUNZIP";

} // namespace korvi
