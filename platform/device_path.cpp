/*
 * Resolves a device path under a root by splitting it on either slash, then walking its components
 * one by one. Each component that exists takes the spelling of the matching entry, found without
 * regard to case and filtered by kind. From the first missing component on, the given spelling is
 * used, and with createFolders each missing component is made with mkdir. FindEntryNoCase prefers
 * the exact spelling and otherwise takes the byte-smallest entry that matches without regard to
 * case.
 */
#include "platform/device_path.h"

#include "platform/ascii.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace korvi::platform {

namespace {

// Splits on "\" and "/" and drops empty and "." parts; for "\PSP\MUSIC" the parts "", "PSP" and
// "MUSIC" are found and only {"PSP", "MUSIC"} is kept.
std::vector<std::string_view> SplitDevicePath(std::string_view p)
{
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // The loop runs while pos <= size, so the text after the last separator is still taken, and a
    // trailing separator yields one empty part, which is dropped.
    while (pos <= p.size()) {
        std::size_t sep = p.find_first_of("\\/", pos);
        if (sep == std::string_view::npos)
            sep = p.size();
        std::string_view part = p.substr(pos, sep - pos);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        pos = sep + 1;
    }
    return parts;
}

// lstat does not follow links, so a symbolic link to a folder is not a real folder.
bool IsRealFolder(const std::filesystem::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsKind(const std::filesystem::path& p, EntryKind kind)
{
    struct stat st {};
    switch (kind) {
    case EntryKind::Any:
        return true;
    case EntryKind::File:
        // stat follows links, so a link to a regular file counts as a file, while Folder goes
        // through lstat and refuses links.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    case EntryKind::Folder:
        return IsRealFolder(p);
    }
    return false;
}

} // namespace

std::optional<std::filesystem::path> FindEntryNoCase(const std::filesystem::path& folder,
                                                     std::string_view name, EntryKind kind)
{
    if (name.empty())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<std::string> best;
    // A read error during the walk sets ec, which ends the loop and is checked after it.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (!EqualNoCase(entry, name) || !IsKind(folder / entry, kind))
            continue;
        // The exact spelling wins at once, without reading the rest of the folder.
        if (entry == name)
            return folder / entry;
        // Keeps the byte-smallest match: for "PSP", "Psp" beats "psp" because 'P' (0x50) sorts
        // before 'p' (0x70).
        if (!best || entry < *best)
            best = std::move(entry);
    }
    // A read error returns nullopt even when a case-insensitive match was seen before it.
    if (ec || !best)
        return std::nullopt;
    return folder / *best;
}

std::optional<std::filesystem::path> ResolveDevicePath(const std::filesystem::path& root,
                                                       std::string_view devicePath,
                                                       bool createFolders)
{
    std::vector<std::string_view> parts = SplitDevicePath(devicePath);
    for (std::string_view part : parts) {
        // ".." could climb out of root, and a NUL would cut the name short when passed to the
        // system calls.
        if (part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
    }
    if (createFolders) {
        struct stat st {};
        // stat follows links, so a root that is a link to a folder is accepted.
        if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::nullopt;
    }

    std::filesystem::path current = root;
    // Once a component is missing, nothing below it can exist, so later components skip the
    // lookup.
    bool existing = true; // every component so far exists
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        if (existing) {
            // Every component but the last must be a folder; the last may be anything unless it is
            // to be created.
            EntryKind kind = (!last || createFolders) ? EntryKind::Folder : EntryKind::Any;
            if (std::optional<std::filesystem::path> found =
                    FindEntryNoCase(current, parts[i], kind)) {
                current = *found;
                continue;
            }
            // Only entries of another kind carry the name: nothing of it can be made.
            if (kind != EntryKind::Any && FindEntryNoCase(current, parts[i]))
                return std::nullopt;
            existing = false;
        }
        current /= std::string(parts[i]);
        // EEXIST is accepted only when a real folder now stands there, for example one that
        // appeared after the lookup.
        if (createFolders && ::mkdir(current.c_str(), 0777) != 0 &&
            !(errno == EEXIST && IsRealFolder(current)))
            return std::nullopt;
    }
    // With no components, this is root itself.
    return current;
}

} // namespace korvi::platform
