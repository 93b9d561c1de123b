#include "core/library/groups.h"

#include "core/library/app_state.h"
#include "core/library/db_text.h"
#include "core/library/item_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace korvi {

namespace {

// The text of `element` as the program set it (`stored`: as stored, escaped), read into
// `out` so that its room serves again: ElementText (StoredText) without a new string
// per element of a long list.
const std::string& TextInto(pugi::xml_node element, std::string& out, bool stored = false)
{
    const pugi::xml_node c = element.first_child();
    if (c && !c.next_sibling() && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)) {
        if (stored)
            out.assign(c.value());
        else
            UnescapeDBTextInto(c.value(), out);
    } else {
        out = stored ? StoredText(element) : ElementText(element);
    }
    return out;
}

} // namespace

std::uint64_t GetGroupSize(AppState& app, const std::string& sGroupDBID)
{
    // Summed in 64 bits and rounded once: a running single-precision total drops the
    // small members of a large group.
    std::uint64_t total = 0;
    std::string id, size;
    const pugi::xml_node group = app.gDBDoc.GetDBItemNode(sGroupDBID);
    for (pugi::xml_node m = group.child("memid"); m; m = m.next_sibling("memid")) {
        const pugi::xml_node member = app.gDBDoc.GetDBItemNode(TextInto(m, id));
        const double bytes =
            ParseStoredNumber(TextInto(member.child("size"), size, true)).value_or(0);
        // Past 2^53 a stored number is no file size.
        if (bytes > 0 && bytes <= 9007199254740992.0)
            total += static_cast<std::uint64_t>(std::llround(bytes));
    }
    return total;
}

std::string GroupSizeValue(std::uint64_t bytes)
{
    return FormatSingle(static_cast<float>(bytes));
}

void AddGroupSizeElement(AppState& app, const std::string& sGroupDBID)
{
    pugi::xml_node group = app.gDBDoc.GetDBItemNode(sGroupDBID);
    if (group)
        app.gDBDoc.AppendElement(group, "size", GroupSizeValue(GetGroupSize(app, sGroupDBID)));
}

std::string CreateGroup(AppState& app, const std::vector<std::string>& sDBIDs,
                        const std::string& sName, ItemType iType)
{
    Database& db = app.gDBDoc;
    std::string id = GenerateDBID(app, sName, iType);
    pugi::xml_node group = db.AppendDBItem();
    db.SetNodeElement(group, "id", id);
    db.SetNodeElement(group, "type", std::to_string(TypeCode(iType)));
    db.SetNodeElement(group, "name", sName);
    db.SetNodeElement(group, "noitems", std::to_string(sDBIDs.size()));
    for (const std::string& member : sDBIDs)
        db.AppendMember(group, member);
    db.SetNodeElement(group, "size", GroupSizeValue(GetGroupSize(app, id)));
    return id;
}

namespace {

long noItems(AppState& app, pugi::xml_node group)
{
    return static_cast<long>(
        ParseStoredNumber(app.gDBDoc.GetNodeElement(group, "noitems")).value_or(0));
}

// The group's size after its members changed; the transfer's free-space test reads it.
void updateSize(AppState& app, pugi::xml_node group, const std::string& sGroupDBID)
{
    app.gDBDoc.SetNodeElement(group, "size", GroupSizeValue(GetGroupSize(app, sGroupDBID)));
}

void ReportNotDeleted(AppState& app, const std::string& path, const std::string& why)
{
    WriteLog(app, "Could not delete " + path + ": " + why, "ERROR");
    app.ui().messageBox("The file " + path + " could not be deleted: " + why + ".");
}

} // namespace

void AddToGroup(AppState& app, const std::vector<std::string>& sDBIDs,
                const std::string& sGroupDBID)
{
    Database& db = app.gDBDoc;
    pugi::xml_node group = db.GetDBItemNode(sGroupDBID);
    if (!group)
        return;
    for (const std::string& member : sDBIDs)
        db.AppendMember(group, member);
    db.SetNodeElement(group, "noitems",
                      std::to_string(noItems(app, group) + static_cast<long>(sDBIDs.size())));
    updateSize(app, group, sGroupDBID);
}

void RemoveFromGroup(AppState& app, const std::string& sDBID, const std::string& sGroupDBID)
{
    Database& db = app.gDBDoc;
    pugi::xml_node group = db.GetDBItemNode(sGroupDBID);
    if (!group)
        return;
    pugi::xml_node found;
    std::size_t members = 0;
    for (pugi::xml_node m : group.children("memid")) {
        ++members;
        if (!found && ElementText(m) == sDBID)
            found = m;
    }
    if (!found)
        return;
    if (members == 1) {
        DeleteDBItem(app, sGroupDBID, false);
        app.ui().refreshCats();
        return;
    }
    db.RemoveElement(group, found);
    db.SetNodeElement(group, "noitems", std::to_string(std::max(0L, noItems(app, group) - 1)));
    updateSize(app, group, sGroupDBID);
}

std::vector<std::string> DeleteDBItems(AppState& app, const std::vector<std::string>& sDBIDs)
{
    Database& db = app.gDBDoc;
    std::vector<std::string> files;
    // The items that go, each once; the file items among them leave their groups.
    std::vector<pugi::xml_node> items;
    std::unordered_set<std::string_view> leaving; // views of sDBIDs
    std::unordered_set<pugi::xml_node_struct*> taken;
    std::vector<pugi::xml_node> groups; // listing a leaving item, each once
    std::unordered_set<pugi::xml_node_struct*> groupSeen;
    items.reserve(sDBIDs.size());
    taken.reserve(sDBIDs.size());
    leaving.reserve(sDBIDs.size());
    for (const std::string& id : sDBIDs) {
        const pugi::xml_node item = db.GetDBItemNode(id);
        if (!item || !taken.insert(item.internal_object()).second)
            continue;
        items.push_back(item);
        if (!OwnsFile(GetTypeFromDBID(id)))
            continue;
        leaving.insert(id);
        for (pugi::xml_node g : db.GroupsListing(id))
            if (groupSeen.insert(g.internal_object()).second)
                groups.push_back(g);
        if (std::string path = db.GetNodeElement(item, "path"); !path.empty())
            files.push_back(std::move(path));
    }
    // Each group loses all its leaving members in one pass over its members; a group
    // left without any goes too, as when its last member is taken out.
    std::vector<pugi::xml_node> kept;
    bool groupsWent = false;
    std::string member;
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node g : groups) {
        if (taken.count(g.internal_object()))
            continue; // deleted itself
        gone.clear();
        std::size_t members = 0;
        for (pugi::xml_node m = g.child("memid"); m; m = m.next_sibling("memid")) {
            ++members;
            if (leaving.count(TextInto(m, member)))
                gone.push_back(m);
        }
        if (gone.size() == members) {
            items.push_back(g);
            groupsWent = true;
            continue;
        }
        for (pugi::xml_node m : gone)
            db.RemoveElement(g, m);
        db.SetNodeElement(
            g, "noitems",
            std::to_string(std::max(0L, noItems(app, g) - static_cast<long>(gone.size()))));
        kept.push_back(g);
    }
    db.RemoveDBItems(items);
    // Summed once the items are gone, which then count for nothing.
    std::string id;
    for (pugi::xml_node g : kept)
        updateSize(app, g, TextInto(g.child("id"), id));
    if (groupsWent)
        app.ui().refreshCats();
    return files;
}

bool DeleteDBItem(AppState& app, const std::string& sDBID, bool bDeleteFile)
{
    const std::vector<std::string> files = DeleteDBItems(app, {sDBID});
    if (!bDeleteFile || files.empty())
        return true;
    const std::string why = DeleteItemFile(files.front());
    if (why.empty())
        return true;
    ReportNotDeleted(app, files.front(), why);
    return false;
}

std::string DeleteItemFile(const std::string& path)
{
    // Only the item's own file: a regular file at exactly that path, never a folder,
    // what a link points to, or a file a relative step ("..") leads to.
    namespace fs = std::filesystem;
    const fs::path file(path);
    std::error_code ec;
    fs::file_status st = fs::symlink_status(file, ec);
    const bool exact = file.is_absolute() && std::none_of(file.begin(), file.end(), [](auto& p) {
                           return p == "." || p == "..";
                       });
    if (!exact)
        return "its stored path is not a plain absolute path";
    if (ec || !fs::exists(st))
        return {}; // already gone
    if (!fs::is_regular_file(st))
        return "it is not a regular file";
    if (!fs::remove(file, ec) || ec)
        return ec ? ec.message() : "it could not be removed";
    return {};
}

JobId DeleteDBItemsAndFiles(AppState& app, const std::vector<std::string>& sDBIDs, JobHooks hooks)
{
    std::vector<std::string> files = DeleteDBItems(app, sDBIDs);
    if (files.empty())
        return 0;
    using Failed = std::vector<std::pair<std::string, std::string>>;
    return app.jobs.submitFor<Failed>(
        JobRunner::kLibraryQueue,
        [files = std::move(files)](JobContext& ctx) {
            Failed failed;
            for (std::size_t i = 0; i < files.size(); ++i) {
                ctx.progress([&](JobProgress& p) {
                    p.subText = files[i];
                    p.total = i;
                    p.totalMax = files.size();
                });
                if (std::string why = DeleteItemFile(files[i]); !why.empty())
                    failed.emplace_back(files[i], std::move(why));
            }
            return failed;
        },
        [&app](Failed failed) {
            for (const auto& [path, why] : failed)
                ReportNotDeleted(app, path, why);
        },
        std::move(hooks));
}

} // namespace korvi
