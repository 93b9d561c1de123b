/*
 * Makes and picks video thumbnails. ConvertToTHM encodes the source picture as a 160 by 120 JPEG
 * in memory. It then claims the next numbered name in the thumbnail folder by creating that file
 * exclusively, and writes the bytes into it. CheckForMultiThumbs and ThumbnailToShow read only the
 * thumbpath elements of the database to decide which picture a selection shows.
 */
#include "core/library/thumbnails.h"

#include "core/library/app_state.h"
#include "core/library/media_folders.h"
#include "core/library/picture_convert.h"
#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace korvi {

namespace fs = std::filesystem;

fs::path ThumbnailFolder(const AppState& app)
{
    return LibraryFolder(app) / "Videos" / "Thumbnails";
}

namespace {

std::string nextFreeThumbName(const fs::path& folder)
{
    std::error_code ec;
    // Counts from 1 up, so the gap left by a deleted thumbnail is reused: with 1.THM and 3.THM
    // present, 2.THM is returned. symlink_status makes a dangling link count as taken.
    for (std::uint64_t n = 1;; ++n) {
        std::string name = std::to_string(n) + ".THM";
        if (!fs::exists(fs::symlink_status(folder / name, ec)))
            return name;
    }
}

} // namespace

std::string GetNextFreeThumbName(const AppState& app)
{
    return nextFreeThumbName(ThumbnailFolder(app));
}

std::string ConvertToTHM(const AppState& app, const fs::path& sSourcePic, std::string* error)
{
    return ConvertToTHM(ThumbnailFolder(app), sSourcePic, error);
}

std::string ConvertToTHM(const fs::path& folder, const fs::path& sSourcePic, std::string* error)
{
    // The picture is encoded before any name is claimed, so a picture that cannot be converted
    // leaves no empty numbered file behind.
    std::optional<std::string> jpeg =
        EncodePictureAsJpeg(sSourcePic, {kThumbWidth, kThumbHeight, kJpegDefaultQuality}, error);
    if (!jpeg)
        return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        if (error)
            *error = "The thumbnail folder " + folder.string() + " could not be made";
        return {};
    }
    // The name is taken by creating the file, so two thumbnails never share a number.
    // A new file that nothing points at yet needs no temporary copy: should the write
    // fail, it is removed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = folder / nextFreeThumbName(folder);
        // O_EXCL fails with EEXIST when another writer took the name between the scan and here;
        // the loop then scans again. Any other open error ends the tries, and 100 collisions give
        // up.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        const bool written = platform::WriteAt(fd, jpeg->data(), jpeg->size(), 0);
        const bool closed = ::close(fd) == 0;
        if (written && closed)
            return target.string();
        // The partly written file is deleted so its number is free for the next thumbnail.
        fs::remove(target, ec);
        if (error)
            *error = target.string() + " could not be written";
        return {};
    }
    if (error)
        *error = "No thumbnail file could be made in " + folder.string();
    return {};
}

bool CheckForMultiThumbs(const Database& db, const std::vector<std::string>& sDBIDs,
                         std::string* sThumbPath)
{
    std::optional<std::string> seen;
    // Stops at the first path that differs from the first item's. For paths "a", "a", "b" it
    // returns true at the third item; an empty list returns false and gives "".
    for (const std::string& id : sDBIDs) {
        std::string path = db.GetDBItemElement(id, "thumbpath");
        if (!seen)
            seen = std::move(path);
        else if (path != *seen)
            return true;
    }
    if (sThumbPath)
        *sThumbPath = seen.value_or(std::string());
    return false;
}

ThumbnailPick ThumbnailToShow(const AppState& app, const std::string& sDBID)
{
    if (sDBID == "multi")
        return {app.appDir / kMultiThumbPicture};
    const std::string path = app.gDBDoc.GetDBItemElement(sDBID, "thumbpath");
    if (path.empty())
        return {app.appDir / kNoThumbPicture};
    return {path, true};
}

} // namespace korvi
