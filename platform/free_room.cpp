/*
 * Estimates whether a copy of a file or folder tree fits on the target file system. RoomTaken
 * rounds each regular file's size up to the allocation unit and sums them. LacksRoomFor gets that
 * unit and the free units from statvfs and compares.
 */
#include "platform/free_room.h"

#include <sys/statvfs.h>
#include <system_error>

namespace korvi::platform {

namespace fs = std::filesystem;

std::uint64_t RoomTaken(const fs::path& source, std::uint64_t unit)
{
    if (unit == 0)
        unit = 1;
    // Rounds up to whole units: with unit 4096, 5000 bytes take 8192, and an empty file takes 0.
    auto rounded = [unit](std::uint64_t bytes) { return (bytes + unit - 1) / unit * unit; };
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(source, ec);
    std::uint64_t room = 0;
    if (fs::is_regular_file(st)) {
        const std::uintmax_t size = fs::file_size(source, ec);
        return ec ? room : rounded(size);
    }
    if (!fs::is_directory(st))
        return room;
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // Links and non-regular entries are skipped; an entry whose size cannot be read is left
        // out without stopping the walk.
        if (it->is_symlink(fec) || !it->is_regular_file(fec))
            continue;
        const std::uintmax_t size = it->file_size(fec);
        if (!fec)
            room += rounded(size);
    }
    return room;
}

bool LacksRoomFor(const fs::path& folder, const fs::path& source)
{
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return false;
    const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    // f_bavail counts free units open to unprivileged processes.
    return static_cast<std::uint64_t>(st.f_bavail) * unit < RoomTaken(source, unit);
}

} // namespace korvi::platform
