/*
 * Reads and edits the watch section of the database document through pugixml nodes. Each watched
 * folder is a `folder` element found by the exact text of its `path`, and every successful edit
 * calls noteChanged on the database. Additions first go through SameFolder, which compares
 * lexically normalised paths and then asks the file system whether both name one existing folder,
 * so the same folder spelled two ways is refused. The section is created on first write by
 * EnsureWatch; readers walk db.watch() directly, which yields no children when it is missing.
 */
#include "core/scan/watch_folders.h"

#include "core/library/database.h"
#include "core/library/options.h"

#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

const char* ElementOf(WatchKind kind)
{
    switch (kind) {
    case WatchKind::Music:
        return "music";
    case WatchKind::Photo:
        return "photo";
    case WatchKind::Video:
        return "video";
    }
    // Reached only for a value outside the three enumerators; it falls back to the music element.
    return "music";
}

pugi::xml_node EnsureWatch(Database& db)
{
    pugi::xml_node watch = db.watch();
    if (!watch)
        watch = db.root().append_child("watch");
    return watch;
}

void SetText(pugi::xml_node parent, const char* element, const std::string& value)
{
    pugi::xml_node e = parent.child(element);
    if (!e)
        e = parent.append_child(element);
    e.text().set(value.c_str());
}

std::string NormalFolder(const std::string& p)
{
    std::string s = std::filesystem::path(p).lexically_normal().string();
    // lexically_normal keeps a trailing separator ("a/b/" stays so), so it is trimmed here; the
    // size check leaves a root "/" whole.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::vector<std::string> WatchFolderPaths(const Database& db)
{
    std::vector<std::string> out;
    for (pugi::xml_node f : db.watch().children("folder"))
        out.push_back(StoredText(f.child("path")));
    return out;
}

pugi::xml_node FindWatchFolder(const Database& db, const std::string& sPath)
{
    for (pugi::xml_node f : db.watch().children("folder")) {
        if (StoredText(f.child("path")) == sPath)
            return f;
    }
    return {};
}

pugi::xml_node CreateFolderItem(pugi::xml_node nodeParent, const std::string& sPath, int iMusic,
                                int iPhoto, int iVideo)
{
    pugi::xml_node folder = nodeParent.append_child("folder");
    folder.append_child("path").text().set(sPath.c_str());
    folder.append_child("music").text().set(std::to_string(iMusic).c_str());
    folder.append_child("video").text().set(std::to_string(iVideo).c_str());
    folder.append_child("photo").text().set(std::to_string(iPhoto).c_str());
    return folder;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    if (NormalFolder(a) == NormalFolder(b))
        return true;
    std::error_code ec;
    // The error code keeps a missing or unreadable path from throwing; any error counts as not the
    // same folder.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool AddWatchFolder(Database& db, const std::string& sPath)
{
    if (sPath.empty())
        return false;
    for (const std::string& known : WatchFolderPaths(db)) {
        if (SameFolder(known, sPath))
            return false;
    }
    CreateFolderItem(EnsureWatch(db), sPath, 1, 1, 1);
    db.noteChanged();
    return true;
}

bool RemoveWatchFolder(Database& db, const std::string& sPath)
{
    pugi::xml_node f = FindWatchFolder(db, sPath);
    // A failed removal is reported as false, and nothing is marked changed.
    if (!f || !db.watch().remove_child(f))
        return false;
    db.noteChanged();
    return true;
}

int GetWatchFlag(const Database& db, const std::string& sPath, WatchKind kind)
{
    pugi::xml_node f = FindWatchFolder(db, sPath);
    // When the entry is missing, `f` is an empty node and its child is empty too, so that case
    // reaches the parse like a missing element.
    std::optional<int> n = ParseInt16(StoredText(f.child(ElementOf(kind))));
    return n && *n != 0 ? 1 : 0;
}

bool SetWatchFlag(Database& db, const std::string& sPath, WatchKind kind, bool on)
{
    pugi::xml_node f = FindWatchFolder(db, sPath);
    if (!f)
        return false;
    SetText(f, ElementOf(kind), on ? "1" : "0");
    db.noteChanged();
    return true;
}

void SetWatchDelay(Database& db, int minutes)
{
    pugi::xml_node watch = EnsureWatch(db);
    pugi::xml_node old = watch.child("delay");
    // The new delay goes in before the old one, and the old one is removed only afterwards, so the
    // element keeps its place among its siblings.
    pugi::xml_node fresh =
        old ? watch.insert_child_before("delay", old) : watch.append_child("delay");
    fresh.text().set(std::to_string(minutes).c_str());
    if (old)
        watch.remove_child(old);
    db.noteChanged();
}

} // namespace korvi
