/*
 * Implements the save-data manager's file helpers with raw POSIX calls so that symbolic links are
 * never followed: lstat for every check, O_NOFOLLOW opens through ReadOnlyFile, and symlink_status
 * while walking folders. ReadOnlyFile serves both the PARAM.SFO reader and the block-by-block file
 * comparison. The path checks (IsRealFolder, IsFolderStrictlyInside, IsSameOrBelow) are lexical or
 * lstat-based and feed the deletion routines. DeleteSaveFiles lists a save folder first and
 * deletes after, sparing sub-folders that HoldsASave judges to hold another save, while
 * DeleteFolderTree removes a whole tree, making read-only folders writable first when asked.
 */
#include "saves/save_files.h"

#include "core/library/file_routines.h"
#include "platform/ascii.h"
#include "platform/device_path.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/work_names.h"
#include "readers/pbp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// A real PARAM.SFO holds a few kilobytes.
constexpr std::size_t kMaxParamBytes = 1 << 20;
// The block size FilesAreIdentical reads at a time, so only two buffers of this size are held,
// whatever the files' length.
constexpr std::size_t kCompareBlock = 64 * 1024;

// A regular file opened for reading, links not followed; closed on scope exit.
class ReadOnlyFile {
public:
    // `error`, when given, is told why a file that is there cannot be opened.
    explicit ReadOnlyFile(const fs::path& path, std::string* error = nullptr)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK))
    {
        // errno is read right after open, before fstat can change it; ENOENT leaves `error`
        // untouched, so a missing file is no error, and a message already there is kept, so only
        // the first failure is reported.
        if (fd_ < 0 && errno != ENOENT && error && error->empty())
            *error = ReadFileBytesError(errno);
        struct stat st {};
        // A folder, device or FIFO opens too (O_NONBLOCK keeps a FIFO from blocking the open);
        // fstat on the open descriptor rejects them, and resetting fd_ makes ok() false without
        // setting `error`.
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        // The size is taken once, at open; callers size their reads by it, so a file that grows
        // afterwards is read only up to this length.
        size_ = fd_ >= 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    ~ReadOnlyFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }

    // Up to `n` bytes at `offset`; fewer at the end of the file or on an error.
    std::uint64_t read(std::uint8_t* out, std::uint64_t n, std::uint64_t offset) const
    {
        return platform::ReadAt(fd_, out, n, offset);
    }
    // Exactly `n` bytes at `offset`, which lie inside the file; false, with `error` told
    // why (the first error only), when fewer could be read.
    bool readAll(std::uint8_t* out, std::uint64_t n, std::uint64_t offset, std::string* error) const
    {
        // Cleared so that a short read which sets no errno (the file shrank) is not reported with
        // a stale errno from an earlier call.
        errno = 0;
        if (read(out, n, offset) == n)
            return true;
        if (error && error->empty())
            *error = ReadFileBytesError(errno);
        return false;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// lstat, so a link to a regular file does not count as one.
bool IsRegularFile(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// When an entry spelled exactly PARAM.SFO exists, it alone decides: a folder or link of that name
// gives nullopt, and no other-case file is looked for to stand in for it.
std::optional<fs::path> FindParamFile(const fs::path& folder)
{
    fs::path exact = folder / "PARAM.SFO";
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? std::optional<fs::path>(exact) : std::nullopt;
    // The any-case search runs only when the exact name is missing; its result is checked again
    // with lstat, so a link found this way is refused too.
    std::optional<fs::path> found = platform::FindEntryNoCase(folder, "PARAM.SFO");
    if (found && IsRegularFile(*found))
        return found;
    return std::nullopt;
}

std::optional<SaveParams> ReadSaveParams(const fs::path& paramFile, std::string* error)
{
    ReadOnlyFile file(paramFile, error);
    if (!file.ok())
        return std::nullopt;
    // The buffer is capped at kMaxParamBytes: a 5 MiB file gets a 1 MiB buffer read from offset 0,
    // so only its first MiB is searched for values.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kMaxParamBytes)));
    if (!file.readAll(bytes.data(), bytes.size(), 0, error))
        return std::nullopt;
    platform::ByteView block(bytes);
    return SaveParams{GetSFOValue(block, "TITLE"), GetSFOValue(block, "SAVEDATA_TITLE"),
                      GetSFOValue(block, "SAVEDATA_DETAIL"),
                      GetSFOValue(block, "SAVEDATA_DIRECTORY")};
}

bool FilesAreIdentical(const fs::path& sFile1, const fs::path& sFile2, std::string* error)
{
    ReadOnlyFile a(sFile1, error), b(sFile2, error);
    // Empty files never count as identical, not even to each other; a size mismatch ends the
    // comparison before any byte is read.
    if (!a.ok() || !b.ok() || a.size() != b.size() || a.size() == 0)
        return false;
    std::vector<std::uint8_t> bufA(kCompareBlock), bufB(kCompareBlock);
    for (std::uint64_t at = 0; at < a.size();) {
        // The last block is shortened to what remains: a 150 KiB file (153600 bytes) is compared
        // in blocks of 65536, 65536 and 22528 bytes.
        const std::uint64_t n = std::min<std::uint64_t>(kCompareBlock, a.size() - at);
        // A read that fails or ends early (the file shrank) is no proof of sameness.
        if (!a.readAll(bufA.data(), n, at, error) || !b.readAll(bufB.data(), n, at, error) ||
            std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        at += n;
    }
    return true;
}

std::string ConvertLineBreaks(const std::string& s)
{
    // For "A<#10>B": the marker is found at 1, "A" and CR LF are appended, pos moves to 6, no
    // marker follows, and "B" is appended, giving "A\r\nB".
    static constexpr std::string_view kMarker = "<#10>";
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = s.find(kMarker, pos);
        if (hit == std::string::npos)
            break;
        out.append(s, pos, hit - pos);
        out += "\r\n";
        pos = hit + kMarker.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}

bool IsPlainFolderName(const std::string& name)
{
    // The string_view is built with length 3 so the NUL is one of the searched characters; a plain
    // literal would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool IsSaveFolderName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && !platform::IsTemporaryName(name);
}

bool IsRealFolder(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolderStrictlyInside(const fs::path& path, const fs::path& folder)
{
    if (!path.is_absolute() || !folder.is_absolute())
        return false;
    // Empty components, which a trailing separator leaves, are dropped so "/s/" and "/s" compare
    // equal.
    auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const fs::path& c : p.lexically_normal()) {
            if (!c.empty())
                out.push_back(c);
        }
        return out;
    };
    std::vector<fs::path> inner = parts(path), outer = parts(folder);
    // Strictly inside means more components: folder "/s" gives (/, s), path "/s/x/y" gives (/, s,
    // x, y), and the outer ones must match in order.
    if (inner.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin()))
        return false;
    // Each level below `folder` is checked in turn ("/s/x", then "/s/x/y"), so a link at any
    // depth, not only at the end, fails the check.
    fs::path current = folder.lexically_normal();
    for (std::size_t i = outer.size(); i < inner.size(); ++i) {
        current /= inner[i];
        if (!IsRealFolder(current))
            return false;
    }
    return true;
}

namespace {

void MakeFoldersWritable(const fs::path& folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // Owner rwx is needed to list and unlink entries inside; masking with 07777 keeps every other
    // permission bit, so 0555 becomes 0755.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // symlink_status, so a link to a folder elsewhere is never descended into or made
        // writable.
        if (it->symlink_status(sec).type() == fs::file_type::directory)
            MakeFoldersWritable(it->path());
    }
}

} // namespace

bool DeleteFolderTree(const fs::path& folder, bool forceReadOnly, std::string* error)
{
    if (forceReadOnly)
        MakeFoldersWritable(folder);
    std::error_code ec;
    // A chmod that could not be done shows up here, as remove_all's error for what it could not
    // delete.
    fs::remove_all(folder, ec);
    if (ec) {
        if (error)
            *error = ec.message();
        return false;
    }
    return true;
}

bool IsSameOrBelow(const fs::path& path, const fs::path& folder)
{
    const fs::path p = path.lexically_normal(), f = folder.lexically_normal();
    auto pi = p.begin();
    // Compared by component, not by text prefix: path "/a/bc" is not below folder "/a/b", since
    // "bc" differs from "b".
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty())
            continue; // the empty part a trailing separator leaves
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    return true;
}

namespace {

// Whether a folder holds a save: one of `otherSaves` is it or lies below it, or a
// PARAM.SFO (in any case) lies anywhere below it. A folder that cannot be looked through
// counts as holding one.
bool HoldsASave(const fs::path& folder, const std::vector<fs::path>& otherSaves)
{
    // A folder that is, or holds, another save's folder is kept before any file system look is
    // made.
    for (const fs::path& other : otherSaves) {
        if (IsSameOrBelow(other, folder))
            return true;
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Only the name is compared, so a link named PARAM.SFO counts as well; the iterator does
        // not descend through folder links.
        if (platform::EqualNoCase(it->path().filename().string(), "PARAM.SFO"))
            return true;
    }
    // A walk that failed partway leaves ec set, and the folder is then kept as if it held a save.
    return static_cast<bool>(ec);
}

} // namespace

bool DeleteSaveFiles(const fs::path& folder, const std::vector<fs::path>& otherSaves,
                     std::string* error)
{
    struct stat st {};
    // The save folder itself must be a real folder; a link to one is refused with "not a folder".
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = "not a folder";
        return false;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    // `whole` turns false at the first failure, and only that first message reaches `error`.
    bool whole = true;
    auto fail = [&](const std::string& why) {
        if (whole && error)
            *error = why;
        whole = false;
    };
    // Listed first, deleted after: the listing is not changed under its feet.
    std::vector<std::pair<fs::path, bool>> entries; // path, is a folder
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A listing that fails partway is reported, yet the entries listed so far are still deleted.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        entries.emplace_back(it->path(),
                             it->symlink_status(sec).type() == fs::file_type::directory);
    }
    if (ec)
        fail(ec.message());
    for (const auto& [entry, isFolder] : entries) {
        if (isFolder) {
            // Skipping such a sub-folder is no failure, although it keeps the save folder itself
            // from being removed.
            if (HoldsASave(entry, otherSaves))
                continue;
            std::string why;
            if (!DeleteFolderTree(entry, true, &why))
                fail(entry.string() + ": " + why);
        } else if (::unlink(entry.c_str()) != 0) {
            fail(entry.string() + ": " + std::strerror(errno));
        }
    }
    ::rmdir(folder.c_str()); // only when nothing is left in it
    return whole;
}

} // namespace korvi
