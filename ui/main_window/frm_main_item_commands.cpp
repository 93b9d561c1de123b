// frmMain: the item list's pop-up commands that change the library: one value for a
// column of all selected items, new groups of the selection, taking items out of the
// group on show, deleting items (with or without their files) and deleting a group.

#include "ui/main_window/frm_main.h"

#include "controls/qt_text.h"
#include "core/library/app_state.h"
#include "core/library/groups.h"
#include "platform/ascii.h"
#include "ui/dialogs/frm_delete.h"
#include "ui/dialogs/qt_host.h"
#include "ui/views/category_tree.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace korvi {

namespace {

constexpr const char* kDeleteTitle = "Delete Group?";

bool Blank(const std::string& s)
{
    return platform::Trim(s, " ").empty();
}

} // namespace

void frmMain::ConnectItemCommands()
{
    auto on = [this](const char* name, auto handler) {
        connect(menuAction(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    on("mnuMultiTag", [this] { MultiTagEdit(grdItems_->currentColumn()); });
    on("mnuMusicGroup", [this] { NewGroup(ItemType::Playlist); });
    on("mnuPhotoAlbumGroup", [this] { NewGroup(ItemType::PhotoAlbum); });
    on("mnuPhotoMagazineGroup", [this] { NewGroup(ItemType::Magazine); });
    on("mnuVideoGroup", [this] { NewGroup(ItemType::VideoSeries); });
    on("mnuRemFromGroup", [this] { mnuRemFromGroup_Click(); });
    on("mnuRemoveDB", [this] { DeleteSelected(false); });
    on("mnuRemoveComp", [this] { DeleteSelected(true); });
    on("mnuDelGroup", [this] { mnuDelGroup_Click(); });
}

void frmMain::MultiTagEdit(int iSubItemClicked)
{
    const auto& columns = grdItemsModel_->columns();
    if (iSubItemClicked < 0 || static_cast<std::size_t>(iSubItemClicked) >= columns.size())
        return;
    const auto& column = columns[static_cast<std::size_t>(iSubItemClicked)];
    // Each selected row with its own id, in list order (rows without an id are no items).
    QModelIndexList selected = grdItems_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::pair<int, std::string>> rows;
    for (const QModelIndex& i : selected)
        if (!grdItemsModel_->key(i.row()).empty())
            rows.emplace_back(i.row(), grdItemsModel_->key(i.row()));
    if (rows.empty())
        return;
    // Sizes, dimensions, formats and paths come from the files: one typed value would
    // make them wrong.
    const std::string element = EditedElement(column.key.toStdString());
    if (element.empty()) {
        app_.ui().messageBox("The " + column.caption.toLower().toStdString() +
                                 " of an item comes from its file and cannot be set for all "
                                 "items.",
                             MsgButtons::OK, MsgIcon::Exclamation, "Edit Tags");
        return;
    }
    const std::optional<std::string> answer = app_.ui().inputBox(
        "Input the new " + column.caption.toLower().toStdString() + " for all the items ",
        "Edit Tags");
    if (!answer || Blank(*answer))
        return;
    const QString shown = QString::fromStdString(*answer);
    for (const auto& [row, id] : rows) {
        app_.gDBDoc.SetDBItemElement(id, element, *answer);
        grdItemsModel_->setText(row, iSubItemClicked, shown);
    }
}

void frmMain::NewGroup(ItemType type)
{
    GetSelectedDBIDs(sSelectedIDs);
    if (sSelectedIDs.front().empty())
        return;
    const std::optional<std::string> name = app_.ui().inputBox(
        "What would you like to call your new group?", "Name Group", "New Group");
    if (!name || Blank(*name))
        return;
    CreateGroup(app_, sSelectedIDs, *name, type);
    RefreshCats();
}

void frmMain::mnuRemFromGroup_Click()
{
    GetSelectedDBIDs(sSelectedIDs);
    const std::string group = CategoryTree::keyOf(trvCat_->selectedNode()).toStdString();
    if (sSelectedIDs.front().empty() || !IsGroupType(GetTypeFromDBID(group)))
        return;
    const std::vector<std::string> ids = sSelectedIDs;
    for (const std::string& id : ids) {
        // Only members of the group on show: a row of another list is left alone.
        const auto members = app_.gDBDoc.GetDBItemMemIDs(group);
        if (std::none_of(members.begin(), members.end(),
                         [&](pugi::xml_node m) { return ElementText(m) == id; }))
            continue;
        RemoveFromGroup(app_, id, group);
        grdItemsModel_->removeRowAt(grdItemsModel_->rowOfKey(id));
    }
    GetSelectedDBIDs(sSelectedIDs);
}

void frmMain::DeleteSelected(bool bDeleteFiles)
{
    GetSelectedDBIDs(sSelectedIDs);
    if (sSelectedIDs.front().empty())
        return;
    const char* question =
        bDeleteFiles
            ? "This will remove the file(s) from the DB and from your computer, are you sure?"
            : "This will remove the file(s) from the DB, are you sure?";
    if (app_.ui().messageBox(question, MsgButtons::YesNo, MsgIcon::None, kDeleteTitle,
                             MsgAnswer::No) != MsgAnswer::Yes)
        return;
    // Last first; the files are deleted by a job, the rows go at once.
    const std::vector<std::string> ids(sSelectedIDs.rbegin(), sSelectedIDs.rend());
    if (bDeleteFiles) {
        DeleteWithFiles(ids);
    } else {
        DeleteDBItems(app_, ids);
        grdItemsModel_->removeRowsOfKeys(ids);
    }
    GetSelectedDBIDs(sSelectedIDs);
}

void frmMain::DeleteWithFiles(const std::vector<std::string>& ids)
{
    // A deletion of a few files on a local disk ends before a window would be worth
    // showing; one that runs longer shows its progress until it ends.
    constexpr int kShowProgressAfterMs = 250;
    struct Progress {
        QPointer<frmDelete> window;
        JobProgress latest;
        bool ended = false;
        void fill()
        {
            window->setFile(Q(latest.subText));
            window->setDone(latest.total, latest.totalMax);
        }
    };
    auto progress = std::make_shared<Progress>();
    JobHooks hooks;
    hooks.progress = [progress](const JobProgress& p) {
        progress->latest = p;
        if (progress->window)
            progress->fill();
    };
    hooks.ended = [progress] {
        progress->ended = true;
        if (progress->window)
            progress->window->close();
    };
    const JobId job = DeleteDBItemsAndFiles(app_, ids, std::move(hooks));
    grdItemsModel_->removeRowsOfKeys(ids);
    if (!job)
        return;
    QTimer::singleShot(kShowProgressAfterMs, this, [this, progress] {
        if (progress->ended)
            return;
        progress->window = &host_.windows().newDelete();
        progress->fill();
        progress->window->show();
    });
}

void frmMain::mnuDelGroup_Click()
{
    GetSelectedDBIDs(sSelectedIDs);
    if (sSelectedIDs.front().empty())
        return;
    if (app_.ui().messageBox("This will remove the group from the DB, are you sure?",
                             MsgButtons::YesNo, MsgIcon::None, kDeleteTitle,
                             MsgAnswer::No) != MsgAnswer::Yes)
        return;
    const int row = grdItems_->focusedRow();
    if (row < 0)
        return;
    const std::string key = grdItemsModel_->key(row);
    if (!IsGroupType(GetTypeFromDBID(key)))
        return;
    DeleteDBItem(app_, key, false);
    grdItemsModel_->removeRowAt(row);
    RefreshCats();
    GetSelectedDBIDs(sSelectedIDs);
}

} // namespace korvi
