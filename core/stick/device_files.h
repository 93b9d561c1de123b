#pragma once
// What is on the memory stick, for the device views: the sub-folders of its music and
// photo folders, the files of one folder as list rows (titles from the music tags, the
// device data file or the file name; picture sizes), and deleting files from it.
//
// Everything here touches the stick, so the main window calls it from a worker thread;
// nothing here reads the program's state, so the caller hands in a snapshot.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

// The stick's media folders, as device paths matched without regard to case.
inline constexpr std::string_view kDeviceMusicFolder = "\\PSP\\MUSIC";
inline constexpr std::string_view kDevicePhotoFolder = "\\PSP\\PHOTO";
inline constexpr std::string_view kDeviceVideoFolder = "\\MP_ROOT\\100MNV01";

struct DeviceFolder {
    std::string path; // full path on the mounted volume
    std::string name;
};

// The first-level sub-folders of `devicePath` on the volume mounted at `root`, in the
// order the file system lists them. Empty when the folder is missing or unreadable.
std::vector<DeviceFolder> ListDeviceSubFolders(const std::filesystem::path& root,
                                               std::string_view devicePath);

// The full path of a media folder on the volume; the spelling the program uses when
// the stick has no such folder (listing it then gives no rows).
std::filesystem::path DeviceMediaFolder(const std::filesystem::path& root,
                                        std::string_view devicePath);

// One file of a device folder as a row of the item list.
struct DeviceFileRow {
    std::string key;  // "ID" & n, n counting every file of the folder from 1
    std::string text; // the title
    std::string artist;
    std::string album;
    std::string format; // the extension in lower case
    std::uint64_t bytes = 0;
    std::string path;
    std::string dims; // "640 X 480" for photos
};

// The tags of music files on the stick, kept by path while the stick stays connected.
// A file whose size or modification time changed is read again. Safe to share between
// threads.
class DeviceTagCache {
public:
    struct Tags {
        bool found = false;
        std::string title;
        std::string artist;
        std::string album;
    };

    // The file's tags, read from the file unless known for this size and time.
    Tags get(const std::filesystem::path& file, std::uint64_t bytes, std::int64_t mtime);
    void clear();
    // How many files were opened for their tags since the cache was made.
    std::uint64_t reads() const;

private:
    struct Entry {
        std::uint64_t bytes = 0;
        std::int64_t mtime = 0;
        Tags tags;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::uint64_t reads_ = 0;
};

// What listing a folder needs to know of the program: the supported extensions (lower
// case, without dot) and the device data file (empty when there is none).
struct DeviceListContext {
    std::vector<std::string> musicFormats;
    std::vector<std::string> videoFormats;
    std::vector<std::string> photoFormats;
    std::string dataFilePath;
};

// The rows for the files of `folder` listed as `mediaType` (0 photos, 3 videos, 5 music;
// any other type lists nothing), in the order the file system lists them. A missing or
// unreadable folder gives no rows.
std::vector<DeviceFileRow> ListDeviceFolder(const std::filesystem::path& folder, int mediaType,
                                            const DeviceListContext& context, DeviceTagCache& tags);

struct DeviceDeleteResult {
    std::vector<std::string> deleted; // the paths removed (media files only)
    std::vector<std::string> failed;  // "path: why" for each file left in place
};

// Deletes the given files from the volume mounted at `root`. Only regular files that
// lie inside `root` (after resolving links in their folders) are removed. For videos
// (`videos` true) the thumbnail beside the file (same name, ".THM") and the file's
// entry in the "video" section of `dataFilePath` go with it.
DeviceDeleteResult DeleteDeviceFiles(const std::filesystem::path& root,
                                     const std::vector<std::string>& paths, bool videos,
                                     const std::string& dataFilePath);

} // namespace korvi
