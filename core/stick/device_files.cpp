/*
 * Lists and deletes files on the mounted stick for the device views. ListDeviceFolder walks one
 * folder, keeps only regular files, and builds one row per file whose title comes from the music
 * tags (through DeviceTagCache), from the "video" section of the data file, or from the file name.
 * DeleteDeviceFiles removes a path only while it is still a regular file whose folder resolves
 * inside the volume root; for videos it also removes the ".THM" thumbnail and the data-file entry.
 * DeviceTagCache is shared between listings under one mutex, and its entries are keyed by path and
 * checked against size and modification time.
 */
#include "core/stick/device_files.h"

#include "core/library/adding.h"
#include "core/library/file_routines.h"
#include "core/library/list_texts.h"
#include "platform/ascii.h"
#include "platform/device_path.h"
#include "platform/ini.h"
#include "readers/id3.h"
#include "readers/picture_size.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace korvi {

namespace {

// Both listing and deleting use this name, so the titles that are read and the entries that are
// removed sit in the same section.
constexpr std::string_view kVideoSection = "video";

// A regular file's size and modification time (nanoseconds), without following a link.
struct FileFacts {
    std::uint64_t bytes = 0;
    std::int64_t mtime = 0;
};

// lstat reports a symbolic link's own mode, which fails S_ISREG, so a link to a file elsewhere is
// never treated as a file of the stick; a file that cannot be stat'd also gives nullopt.
std::optional<FileFacts> RegularFileFacts(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileFacts f;
    f.bytes = static_cast<std::uint64_t>(st.st_size);
    // The whole seconds are scaled to nanoseconds and the remainder is added: tv_sec 2 with
    // tv_nsec 5 gives 2000000005.
    f.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return f;
}

// Whether `p` (which must exist) lies inside `root` once links are resolved.
bool LiesInside(const fs::path& root, const fs::path& p)
{
    std::error_code ec;
    // Canonicalizing the root too means both sides compare with links resolved; a root that can no
    // longer be resolved refuses every file.
    const fs::path r = fs::canonical(root, ec);
    if (ec)
        return false;
    // The file itself is not resolved: a link in its place is refused as not regular.
    const fs::path folder = fs::canonical(p.parent_path(), ec);
    if (ec)
        return false;
    // Components are compared one at a time, not as strings: root /media/u/STICK against folder
    // /media/u/STICKX/PSP fails on "STICKX" != "STICK", which a plain prefix check would accept.
    auto ri = r.begin();
    auto fi = folder.begin();
    for (; ri != r.end(); ++ri, ++fi) {
        if (fi == folder.end() || *ri != *fi)
            return false;
    }
    return true;
}

} // namespace

// When resolving fails, the path is built from devicePath with its leading backslash dropped,
// whether or not it exists.
fs::path DeviceMediaFolder(const fs::path& root, std::string_view devicePath)
{
    if (std::optional<fs::path> p = platform::ResolveDevicePath(root, devicePath, false))
        return *p;
    return root / fs::path(std::string(devicePath.substr(1))).make_preferred();
}

std::vector<DeviceFolder> ListDeviceSubFolders(const fs::path& root, std::string_view devicePath)
{
    std::vector<DeviceFolder> out;
    std::optional<fs::path> folder = platform::ResolveDevicePath(root, devicePath, false);
    if (!folder)
        return out;
    std::error_code ec;
    // An iterator error ends the loop quietly, so an unreadable folder keeps the entries found
    // before it. symlink_status keeps links to folders out, and an entry whose kind cannot be read
    // is skipped.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        if (it->symlink_status(kindError).type() != fs::file_type::directory)
            continue;
        out.push_back({it->path().string(), it->path().filename().string()});
    }
    return out;
}

DeviceTagCache::Tags DeviceTagCache::get(const fs::path& file, std::uint64_t bytes,
                                         std::int64_t mtime)
{
    // A hit needs both size and mtime to match; any change counts as a miss and the file is read
    // again.
    const std::string key = file.string();
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.bytes == bytes && it->second.mtime == mtime)
            return it->second.tags;
        // The read is counted under the lock before the file is opened, so it is counted even when
        // no tag turns up.
        ++reads_;
    }
    // Read outside the lock: a slow stick must not hold up other listings' cache hits.
    Tags tags;
    ID3Tag tag;
    // ID3v1 is tried only when no ID3v2 tag is found; when neither is found, `found` stays false
    // and the names stay empty.
    if (ReadID3v2Tag(file, tag) || ReadID3v1Tag(file, tag)) {
        tags.found = true;
        tags.title = tag.Title;
        tags.artist = tag.Artist;
        tags.album = tag.Album;
    }
    // If two threads miss the same file, both read it, and the later store replaces the earlier
    // one.
    std::lock_guard lock(mutex_);
    entries_[key] = Entry{bytes, mtime, tags};
    return tags;
}

void DeviceTagCache::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::uint64_t DeviceTagCache::reads() const
{
    std::lock_guard lock(mutex_);
    return reads_;
}

std::vector<DeviceFileRow> ListDeviceFolder(const fs::path& folder, int mediaType,
                                            const DeviceListContext& context, DeviceTagCache& tags)
{
    std::vector<DeviceFileRow> rows;
    // Any other type returns before the folder is touched.
    if (mediaType != 0 && mediaType != 3 && mediaType != 5)
        return rows;
    // The video titles: one read of the data file, one pass over its section.
    std::map<std::string, std::string> titles;
    // The data file is read once before the loop; when it is missing or unreadable the map stays
    // empty and file names are used.
    if (mediaType == 3 && !context.dataFilePath.empty())
        if (std::optional<std::string> text = platform::IniReadText(context.dataFilePath))
            titles = platform::IniSectionValues(*text, kVideoSection);

    std::uint64_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::optional<FileFacts> facts = RegularFileFacts(p);
        if (!facts)
            continue;
        // n counts every regular file, including ones the switch drops later, so keys can skip
        // numbers: a.mp3, b.txt, c.mp3 in the music folder give ID1 and ID3.
        ++n;
        const std::string name = p.filename().string();
        const std::string ext = GetExtension(name);
        DeviceFileRow row;
        row.text = RemoveExtension(name);
        switch (mediaType) {
        case 5:
            // Only "mp3" files are opened for tags; "wma" keeps its file name, and any other
            // extension is left out of the music list.
            if (ext == "mp3") {
                DeviceTagCache::Tags t = tags.get(p, facts->bytes, facts->mtime);
                if (t.found) {
                    row.text = t.title;
                    row.artist = t.artist;
                    row.album = t.album;
                } else {
                    row.text = "Unknown Title";
                    row.artist = "Unknown Artist";
                    row.album = "Unknown Album";
                }
            } else if (ext != "wma") {
                continue;
            }
            break;
        case 3: {
            // A file whose extension matches no supported format is left out.
            if (GetTypeFromExtension(context.musicFormats, context.videoFormats,
                                     context.photoFormats, name) == ItemType::None)
                continue;
            // The key looked up is the lower-cased name without its extension; an entry whose
            // value is "####" leaves the file name as the title.
            auto title = titles.find(platform::ToLowerAscii(row.text));
            if (title != titles.end() && title->second != "####")
                row.text = title->second;
            break;
        }
        // Only type 0 (photos) reaches here, because the check at the top rejects every other
        // type.
        default: {
            PictureSize size = ReadPictureSize(p);
            row.dims = DimsText(std::to_string(size.width), std::to_string(size.height));
            break;
        }
        }
        row.key = "ID" + std::to_string(n);
        row.format = ext;
        row.bytes = facts->bytes;
        row.path = p.string();
        rows.push_back(std::move(row));
    }
    return rows;
}

DeviceDeleteResult DeleteDeviceFiles(const fs::path& root, const std::vector<std::string>& paths,
                                     bool videos, const std::string& dataFilePath)
{
    DeviceDeleteResult result;
    auto removeFile = [&](const fs::path& p) -> bool {
        // The regular-file check comes first, so a link is reported as "not a plain file" instead
        // of being followed, and symlink_status tells that case apart from a path that has
        // vanished.
        if (!RegularFileFacts(p)) {
            std::error_code ec;
            const bool there = fs::exists(fs::symlink_status(p, ec));
            result.failed.push_back(p.string() +
                                    (there ? ": not a plain file" : ": no longer there"));
            return false;
        }
        // LiesInside is called only after the file is known to exist, as it requires.
        if (!LiesInside(root, p)) {
            result.failed.push_back(p.string() + ": not on the PSP");
            return false;
        }
        if (::unlink(p.c_str()) != 0) {
            result.failed.push_back(p.string() + ": " + std::strerror(errno));
            return false;
        }
        return true;
    };
    for (const std::string& s : paths) {
        const fs::path p(s);
        if (!removeFile(p))
            continue;
        // `deleted` lists only the paths asked for; a removed thumbnail is not listed, but a
        // thumbnail that could not be removed is reported in `failed`.
        result.deleted.push_back(s);
        if (!videos)
            continue;
        // The thumbnail is found without regard to case in the same folder: "M4V00001.MP4" matches
        // "M4V00001.THM" or "m4v00001.thm".
        const std::string base = RemoveExtension(p.filename().string());
        if (std::optional<fs::path> thumb = platform::FindEntryNoCase(
                p.parent_path(), base + ".THM", platform::EntryKind::File))
            removeFile(*thumb);
        // The entry is removed whether or not a thumbnail was found; only read and write failures
        // are reported, and any other status counts as no failure.
        if (!dataFilePath.empty()) {
            std::string error;
            const platform::IniStatus st =
                platform::IniDelete(dataFilePath, kVideoSection, base, &error);
            if (st == platform::IniStatus::ReadFailed || st == platform::IniStatus::WriteFailed)
                result.failed.push_back(dataFilePath + ": " + error);
        }
    }
    return result;
}

} // namespace korvi
