#include "platform/folder_swap.h"

#include "platform/ascii.h"
#include "platform/copy_progress.h"
#include "platform/work_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace korvi::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOldNew = ".korvi-new";
constexpr std::string_view kOldOld = ".korvi-old";

bool IsDir(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::string Reason()
{
    return std::strerror(errno);
}

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool HasContent(const fs::path& folder)
{
    const std::vector<std::string> names = Names(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return !IsMarkerName(n); });
}

bool Remove(const fs::path& p, std::string* error = nullptr)
{
    FaultPoint("remove", p);
    std::error_code ec;
    if (IsDir(p)) {
        // Read-only folders inside would keep their files.
        for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            if (it->symlink_status(sec).type() == fs::file_type::directory)
                ::chmod(it->path().c_str(), 0755);
        }
        ::chmod(p.c_str(), 0755);
    }
    fs::remove_all(p, ec);
    if (ec && error)
        *error = ec.message();
    return !ec;
}

// Moves every entry of `from` but the markers into `to`, file by file; sub-folders are
// made in `to` and removed from `from` once empty. A file of the same name in `to` is
// replaced.
bool MoveContents(const fs::path& from, const fs::path& to, std::string& error)
{
    for (const std::string& name : Names(from)) {
        if (IsMarkerName(name))
            continue;
        const fs::path a = from / name, b = to / name;
        if (IsDir(a)) {
            FaultPoint("mkdir", b);
            if (::mkdir(b.c_str(), 0755) != 0 && !(errno == EEXIST && IsDir(b))) {
                error = "cannot make the folder " + b.string() + ": " + Reason();
                return false;
            }
            if (!MoveContents(a, b, error))
                return false;
            FaultPoint("remove", a);
            if (::rmdir(a.c_str()) != 0) {
                error = "cannot remove " + a.string() + ": " + Reason();
                return false;
            }
            continue;
        }
        FaultPoint("rename", a);
        if (::rename(a.c_str(), b.c_str()) != 0) {
            error = "cannot move " + a.string() + " to " + b.string() + ": " + Reason();
            return false;
        }
    }
    SyncFolder(to);
    SyncFolder(from);
    return true;
}

// Removes every entry of `folder` but the markers.
bool RemoveContents(const fs::path& folder, std::string& error)
{
    for (const std::string& name : Names(folder)) {
        if (!IsMarkerName(name) && !Remove(folder / name, &error))
            return false;
    }
    return true;
}

bool RemoveMarker(const fs::path& folder, const char* marker)
{
    const fs::path p = folder / marker;
    FaultPoint("remove", p);
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        return false;
    SyncFolder(folder);
    return true;
}

void ListInto(const fs::path& root, const fs::path& realRoot, const fs::path& relative,
              std::map<std::string, std::uint64_t>& out)
{
    std::error_code ec;
    for (fs::directory_iterator it(root / relative, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsMarkerName(name))
            continue;
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (sec)
            continue;
        if (fs::is_directory(st)) {
            ListInto(root, realRoot, relative / name, out);
        } else if (fs::is_regular_file(st)) {
            out[(relative / name).string()] = it->file_size(sec);
        } else if (fs::is_symlink(st)) {
            const fs::path target = fs::canonical(it->path(), sec);
            auto [r, p] =
                std::mismatch(realRoot.begin(), realRoot.end(), target.begin(), target.end());
            if (!sec && r == realRoot.end() && fs::is_regular_file(fs::status(target, sec)))
                out[(relative / name).string()] = fs::file_size(target, sec);
        }
    }
}

std::string Describe(const std::map<std::string, std::uint64_t>& files)
{
    std::uint64_t bytes = 0;
    for (const auto& [name, size] : files)
        bytes += size;
    return std::to_string(files.size()) + " files of " + std::to_string(bytes) + " bytes";
}

// Why `got` is not `want`: the counts and the first name that differs.
std::string Mismatch(const std::map<std::string, std::uint64_t>& got,
                     const std::map<std::string, std::uint64_t>& want, const char* where)
{
    std::string first;
    for (const auto& [name, size] : want) {
        auto it = got.find(name);
        if (it == got.end()) {
            first = name + " is missing";
            break;
        }
        if (it->second != size) {
            first = name + " has " + std::to_string(it->second) + " bytes instead of " +
                    std::to_string(size);
            break;
        }
    }
    if (first.empty()) {
        for (const auto& [name, size] : got) {
            if (!want.count(name)) {
                first = name + " is not in the source";
                break;
            }
        }
    }
    return std::string("the copy does not match its source ") + where + " (" + Describe(got) +
           " there, " + Describe(want) + " in the source; " + first + ")";
}

// A folder set aside for `name`, by this version (`whole` once every file is in it) or
// an older one (always whole).
struct SetAside {
    fs::path folder;
    std::string name;
    bool whole = false;
};

// Whether `p` is a marker file: a regular file, not a link.
bool IsMarkerFile(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The text of the marker file `p`; empty when it is not a short regular file.
std::string ReadMarker(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 4096) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return text;
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Puts the set-aside files back into `dest`, made when missing; what the destination
// held of an unfinished copy goes first when the set-aside folder is whole.
bool PutBack(const SetAside& a, const fs::path& dest, bool clearFirst, std::string& error)
{
    if (!IsDir(dest)) {
        FaultPoint("mkdir", dest);
        if (::mkdir(dest.c_str(), 0755) != 0) {
            error = "cannot make " + dest.string() + ": " + Reason();
            return false;
        }
        // Marked so that a put-back cut short is taken up again, not taken as finished.
        if (!WriteMarker(dest / kPartialMarker)) {
            error = "cannot write in " + dest.string() + ": " + Reason();
            return false;
        }
    }
    // Once the destination holds nothing of the unfinished copy, the set-aside folder is
    // no longer whole: a put-back cut short must not clear the files it moved back.
    if (clearFirst && (!RemoveContents(dest, error) || !RemoveMarker(a.folder, kSetAsideWhole))) {
        if (error.empty())
            error = "cannot remove the marker in " + a.folder.string() + ": " + Reason();
        return false;
    }
    if (!MoveContents(a.folder, dest, error))
        return false;
    if (!RemoveMarker(dest, kPartialMarker)) {
        error = "cannot remove the marker in " + dest.string() + ": " + Reason();
        return false;
    }
    return Remove(a.folder, &error);
}

} // namespace

std::map<std::string, std::uint64_t> ListFolderFiles(const fs::path& root)
{
    std::map<std::string, std::uint64_t> out;
    std::error_code ec;
    const fs::path realRoot = fs::canonical(root, ec);
    if (!ec)
        ListInto(root, realRoot, {}, out);
    return out;
}

std::vector<std::string> RecoverFolderSwaps(const fs::path& parent)
{
    std::vector<std::string> notes;
    std::vector<SetAside> asides;
    std::vector<std::string> partial;
    auto removeNoted = [&notes](const fs::path& p, const std::string& what) {
        std::string error;
        if (Remove(p, &error))
            notes.push_back("Removed " + what + " " + p.string());
        else
            notes.push_back("Cannot remove " + what + " " + p.string() + ": " + error);
    };
    // A marker that is not a file the program writes (a folder, a link) is not one.
    auto marker = [&notes](const fs::path& p) {
        if (IsMarkerFile(p))
            return true;
        if (Exists(p))
            notes.push_back("Passed over " + p.string() + ": not a marker file of this program");
        return false;
    };
    for (const std::string& name : Names(parent)) {
        const fs::path p = parent / name;
        const bool folder = IsDir(p);
        if (EqualNoCase(name, kMakingMarker)) {
            if (!marker(p))
                continue;
            // A folder was about to be made: when it is there and empty, it goes too.
            const std::string of = ReadMarker(p);
            if (IsPlainName(of) && ::rmdir((parent / of).c_str()) == 0)
                notes.push_back("Removed the empty folder " + (parent / of).string());
            removeNoted(p, "the marker");
            continue;
        }
        if (IsTemporaryName(name) || IsOldTemporaryName(name)) {
            // Only a folder of such a name is the program's, and only when its marker
            // says so or it is empty (made, and cut short before its marker).
            if (!folder)
                continue;
            if (marker(p / kSetAsideMarker)) {
                std::string of = ReadMarker(p / kSetAsideMarker);
                if (IsPlainName(of)) {
                    asides.push_back({p, std::move(of), IsMarkerFile(p / kSetAsideWhole)});
                    continue;
                }
            } else if (marker(p / kStagedMarker)) {
                // A folder made for the copy that was never filled goes with it.
                const std::string of = ReadMarker(p / kStagedMarker);
                if (IsPlainName(of) && ::rmdir((parent / of).c_str()) == 0)
                    notes.push_back("Removed the empty folder " + (parent / of).string());
            } else if (!Names(p).empty()) {
                notes.push_back("Passed over " + p.string() +
                                ": a folder this program did not make, named like its own");
                continue;
            }
            removeNoted(p, "the unfinished copy");
        } else if (folder && name.size() > 1 + kOldNew.size() && name[0] == '.' &&
                   name.ends_with(kOldNew)) {
            removeNoted(p, "the unfinished copy");
        } else if (folder && name.size() > 1 + kOldOld.size() && name[0] == '.' &&
                   name.ends_with(kOldOld)) {
            asides.push_back({p, name.substr(1, name.size() - 1 - kOldOld.size()), true});
        } else if (folder && marker(p / kPartialMarker)) {
            partial.push_back(name);
        }
    }
    for (const SetAside& a : asides) {
        const fs::path dest = parent / a.name;
        const bool unfinished = std::find(partial.begin(), partial.end(), a.name) != partial.end();
        std::string error;
        if (!IsDir(dest) || unfinished || (!HasContent(dest) && HasContent(a.folder))) {
            // Not finished: what arrived goes, and the old files take their place again.
            if (PutBack(a, dest, a.whole, error))
                notes.push_back("Put back " + dest.string() +
                                ", set aside by a copy that did "
                                "not finish");
            else
                notes.push_back("Cannot put back " + dest.string() + " from " + a.folder.string() +
                                ": " + error);
            partial.erase(std::remove(partial.begin(), partial.end(), a.name), partial.end());
        } else if (!HasContent(a.folder)) {
            removeNoted(a.folder, "the unfinished copy");
        } else {
            removeNoted(a.folder, "the old copy of " + a.name + ", replaced by a finished copy,");
        }
    }
    for (const std::string& name : partial)
        removeNoted(parent / name, "the half-copied folder");
    SyncFolder(parent);
    return notes;
}

FolderSwapResult ReplaceFolderWithCopy(const fs::path& source, const fs::path& destination,
                                       CopyProgress* progress)
{
    FolderSwapResult r;
    const fs::path parent = destination.parent_path();
    r.notes = RecoverFolderSwaps(parent);
    auto fail = [&r](std::string why) {
        r.error = std::move(why);
        return r;
    };

    fs::path staged;
    if (!CreateTemporaryFolder(parent, staged))
        return fail("cannot make a folder in " + parent.string() + ": " + Reason());
    std::string error;
    if (!WriteMarker(staged / kStagedMarker, destination.filename().string())) {
        error = "cannot write in " + staged.string() + ": " + Reason();
        Remove(staged);
        return fail(error);
    }
    if (!CopyFolderWithProgress(source, staged, progress, &error)) {
        Remove(staged);
        return fail(error);
    }
    const auto want = ListFolderFiles(source);
    if (const auto got = ListFolderFiles(staged); got != want) {
        Remove(staged);
        return fail(Mismatch(got, want, "after copying"));
    }

    const bool existed = Exists(destination);
    if (existed && !IsDir(destination)) {
        Remove(staged);
        return fail(destination.string() + " is not a folder");
    }
    fs::path aside;
    // Undoes everything from here on; says so in the notes when it cannot.
    bool asideWhole = false;
    auto rollBack = [&]() {
        std::string why;
        // Until the old files are all set aside, the destination holds the rest of them.
        bool ok = (!aside.empty() && !asideWhole) || RemoveContents(destination, why);
        if (!aside.empty() && asideWhole)
            ok = ok && RemoveMarker(aside, kSetAsideWhole);
        if (!aside.empty())
            ok = ok && MoveContents(aside, destination, why);
        // The marker goes before the set-aside folder: a destination still marked
        // partial with nothing set aside for it would be removed by the recovery.
        if (!existed)
            ok = ok && Remove(destination, &why);
        else
            ok = ok && RemoveMarker(destination, kPartialMarker);
        if (!aside.empty())
            ok = ok && Remove(aside, &why);
        Remove(staged);
        if (!ok)
            r.notes.push_back("The old folder could not be put back whole: " + why);
    };
    if (!existed) {
        FaultPoint("mkdir", destination);
        if (::mkdir(destination.c_str(), 0755) != 0) {
            error = "cannot make " + destination.string() + ": " + Reason();
            Remove(staged);
            return fail(error);
        }
    }
    // The set-aside folder is made and marked before the destination is marked partial:
    // a partial folder that nothing was set aside for is removed by the recovery.
    // A folder that was there always gets one, even empty: the partial marker then never
    // claims a folder the copy did not make.
    if (existed) {
        if (!CreateTemporaryFolder(parent, aside)) {
            error = "cannot make a folder in " + parent.string() + ": " + Reason();
            Remove(staged);
            return fail(error);
        }
        if (!WriteMarker(aside / kSetAsideMarker, destination.filename().string())) {
            error = "cannot write in " + aside.string() + ": " + Reason();
            Remove(aside);
            Remove(staged);
            return fail(error);
        }
    }
    if (!WriteMarker(destination / kPartialMarker)) {
        error = "cannot write in " + destination.string() + ": " + Reason();
        rollBack();
        return fail(error);
    }
    if (!aside.empty() &&
        (!MoveContents(destination, aside, error) || !WriteMarker(aside / kSetAsideWhole))) {
        if (error.empty())
            error = "cannot write in " + aside.string() + ": " + Reason();
        rollBack();
        return fail("cannot set the old folder aside: " + error);
    }
    asideWhole = true;
    if (!MoveContents(staged, destination, error)) {
        rollBack();
        return fail("cannot put the copy in place: " + error);
    }
    Remove(staged);
    if (const auto got = ListFolderFiles(destination); got != want) {
        rollBack();
        return fail(Mismatch(got, want, "where it landed"));
    }
    if (!RemoveMarker(destination, kPartialMarker)) {
        error = "cannot remove the marker in " + destination.string() + ": " + Reason();
        rollBack();
        return fail(error);
    }
    r.ok = true;
    if (!aside.empty() && !Remove(aside, &error))
        r.notes.push_back("The old files could not all be removed from " + aside.string() + ": " +
                          error);
    SyncFolder(parent);
    return r;
}

} // namespace korvi::platform
