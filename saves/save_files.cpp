#include "saves/save_files.h"

#include "core/library/file_routines.h"
#include "platform/device_path.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/work_names.h"
#include "readers/pbp.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// A real PARAM.SFO holds a few kilobytes.
constexpr std::size_t kMaxParamBytes = 1 << 20;
constexpr std::size_t kCompareBlock = 64 * 1024;

// A regular file opened for reading, links not followed; closed on scope exit.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK))
    {
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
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

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

bool IsRegularFile(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::optional<fs::path> FindParamFile(const fs::path& folder)
{
    fs::path exact = folder / "PARAM.SFO";
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? std::optional<fs::path>(exact) : std::nullopt;
    std::optional<fs::path> found = platform::FindEntryNoCase(folder, "PARAM.SFO");
    if (found && IsRegularFile(*found))
        return found;
    return std::nullopt;
}

std::optional<SaveParams> ReadSaveParams(const fs::path& paramFile)
{
    ReadOnlyFile file(paramFile);
    if (!file.ok())
        return std::nullopt;
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kMaxParamBytes)));
    bytes.resize(static_cast<std::size_t>(file.read(bytes.data(), bytes.size(), 0)));
    platform::ByteView block(bytes);
    return SaveParams{GetSFOValue(block, "TITLE"), GetSFOValue(block, "SAVEDATA_TITLE"),
                      GetSFOValue(block, "SAVEDATA_DETAIL"),
                      GetSFOValue(block, "SAVEDATA_DIRECTORY")};
}

bool FilesAreIdentical(const fs::path& sFile1, const fs::path& sFile2)
{
    ReadOnlyFile a(sFile1), b(sFile2);
    if (!a.ok() || !b.ok() || a.size() != b.size() || a.size() == 0)
        return false;
    std::vector<std::uint8_t> bufA(kCompareBlock), bufB(kCompareBlock);
    for (std::uint64_t at = 0; at < a.size();) {
        std::uint64_t gotA = a.read(bufA.data(), bufA.size(), at);
        std::uint64_t gotB = b.read(bufB.data(), bufB.size(), at);
        // A read that fails or ends early (the file shrank) is no proof of sameness.
        if (gotA == 0 || gotA != gotB ||
            std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(gotA)) != 0)
            return false;
        at += gotA;
    }
    return true;
}

std::string ConvertLineBreaks(const std::string& s)
{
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
    auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const fs::path& c : p.lexically_normal()) {
            if (!c.empty())
                out.push_back(c);
        }
        return out;
    };
    std::vector<fs::path> inner = parts(path), outer = parts(folder);
    if (inner.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin()))
        return false;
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
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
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
    fs::remove_all(folder, ec);
    if (ec) {
        if (error)
            *error = ec.message();
        return false;
    }
    return true;
}

} // namespace korvi
