// frmMain: the menu bar, the four pop-up menus and the commands of the main window.

#include "ui/main_window/frm_main.h"

#include "controls/file_dialog.h"
#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "ui/dialogs/frm_about.h"
#include "ui/dialogs/frm_log.h"
#include "ui/dialogs/qt_host.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace korvi {

namespace {

// Entries that have no command of their own (Rename of the list's menu: cells are
// renamed in place; the tree's menu, which nothing pops up: captions are renamed in
// place and the list's menu deletes groups) are disabled, so that none offers what it
// does not do. Every caption carries a
// mnemonic ("&"), unique within its menu, so the menus work from the keyboard (Alt+F
// opens File); the shown words are the captions without the "&".
enum class Entry { Live, NoCommand };

QAction* AddEntry(QMenu* menu, const char* name, const char* caption, Entry state)
{
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(state == Entry::Live);
    return a;
}

void AddSeparator(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

QMenu* AddSubMenu(QMenu* menu, const char* name, const char* caption)
{
    QMenu* sub = menu->addMenu(QString::fromLatin1(caption));
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

QMenu* AddBarMenu(QMenuBar* bar, const char* name, const char* caption)
{
    QMenu* m = bar->addMenu(QString::fromLatin1(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

// A pop-up menu: a top-level menu that never shows in the menu bar.
QMenu* MakePopup(QWidget* owner, const char* name, const char* caption)
{
    auto* m = new QMenu(QString::fromLatin1(caption), owner);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

QStringList ToQt(const std::vector<std::string>& v)
{
    QStringList out;
    for (const std::string& s : v)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

void frmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuBar"));

    QMenu* file = AddBarMenu(bar, "mnuFile", "&File");
    QMenu* add = AddSubMenu(file, "mnuAdd", "&Add to DB");
    QAction* addFile = AddEntry(add, "mnuAddFile", "Add &File(s)...", Entry::Live);
    QAction* addZip = AddEntry(add, "mnuAddZipFile", "Add &Zip File...", Entry::Live);
    AddEntry(add, "mnuAddFolder", "Add F&older...", Entry::Live);
    QMenu* game = AddSubMenu(add, "mnuAddGame", "Add &Game Item");
    AddEntry(game, "mnuAddHomebrew", "Add &Homebrew...", Entry::Live);
    QAction* addDemo = AddEntry(game, "mnuAddDemo", "Add &Demo/Download", Entry::Live);
    AddSeparator(file, "mnuSep1");
    QAction* watch = AddEntry(file, "mnuWatchFolders", "&Watch Folders...", Entry::Live);
    AddSeparator(file, "mnuSep5");
    QAction* exit = AddEntry(file, "mnuExit", "E&xit", Entry::Live);

    QMenu* view = AddBarMenu(bar, "mnuView", "&View");
    QAction* showLog = AddEntry(view, "mnuShowLog", "&Show Log Window", Entry::Live);

    QMenu* tools = AddBarMenu(bar, "mnuTools", "&Tools");
    AddEntry(tools, "mnuBackScan", "&Scan for Media", Entry::Live);
    AddSeparator(tools, "mnuSep4");
    QAction* setupPSP =
        AddEntry(tools, "mnuSetupPSP", "&Modify / Setup PSP Settings...", Entry::Live);
    AddSeparator(tools, "mnuSep8");
    QAction* options = AddEntry(tools, "mnuOptions", "&Options...", Entry::Live);

    QMenu* help = AddBarMenu(bar, "mnuHelp", "&Help");
    QAction* about = AddEntry(help, "mnuAbout", "&About Korvi", Entry::Live);

    // The pop-up menus. The item list, the library tree and the
    // tile grid show them and enable their entries.
    mnuRMB_ = MakePopup(this, "mnuRMB", "grdItems RMB Menu");
    QAction* addToTransfer =
        AddEntry(mnuRMB_, "mnuAddToTransfer", "Add to &Transfer List", Entry::Live);
    AddSeparator(mnuRMB_, "mnuSep7");
    AddEntry(mnuRMB_, "mnuRename", "&Rename", Entry::NoCommand);
    AddEntry(mnuRMB_, "mnuThumbnail", "Assign T&humbnail", Entry::Live);
    AddEntry(mnuRMB_, "mnuMultiTag", "&Edit Tag for All Items", Entry::Live);
    AddSeparator(mnuRMB_, "mnuSep2");
    QMenu* group = AddSubMenu(mnuRMB_, "mnuPhotoGroup", "Create &Group");
    AddEntry(group, "mnuPhotoAlbumGroup", "&Photo Album", Entry::Live);
    AddEntry(group, "mnuPhotoMagazineGroup", "&Magazine", Entry::Live);
    AddEntry(mnuRMB_, "mnuVideoGroup", "Group into new &Video Series", Entry::Live);
    AddEntry(mnuRMB_, "mnuMusicGroup", "Group into new &Playlist", Entry::Live);
    AddSeparator(mnuRMB_, "mnuSep3");
    AddEntry(mnuRMB_, "mnuRemFromGroup", "Remove &From Group", Entry::Live);
    QMenu* remove = AddSubMenu(mnuRMB_, "mnuRemoveTop", "&Delete File");
    AddEntry(remove, "mnuRemoveDB", "from &DB", Entry::Live);
    AddEntry(remove, "mnuRemoveComp", "from &Computer", Entry::Live);
    AddEntry(mnuRMB_, "mnuDelGroup", "Delete Gr&oup", Entry::Live);

    mnuPSPRMB_ = MakePopup(this, "mnuPSPRMB", "grdItems PSPView RMB");
    AddEntry(mnuPSPRMB_, "mnuPSPDel", "&Delete from PSP", Entry::Live);

    mnuCats_ = MakePopup(this, "mnuCats", "trvCat RMB Menu");
    AddEntry(mnuCats_, "mnuRename_Cat", "&Rename...", Entry::NoCommand);
    AddSeparator(mnuCats_, "mnuSep6");
    AddEntry(mnuCats_, "mnuDelGroup_Cat", "&Delete Group", Entry::NoCommand);

    mnuHB_ = MakePopup(this, "mnuHB", "hbgHBItems RMB");
    QAction* hbTransfer = AddEntry(mnuHB_, "mnuHBTransfer", "Add to &Transfer List", Entry::Live);
    AddSeparator(mnuHB_, "mnuSep10");
    // Deleting a tile is this window's command, through the tile grid.
    QAction* hbDel = AddEntry(mnuHB_, "mnuHBDel", "&Delete Item", Entry::Live);

    connect(addFile, &QAction::triggered, this, &frmMain::mnuAddFile_Click);
    connect(addZip, &QAction::triggered, this, &frmMain::mnuAddZipFile_Click);
    connect(addDemo, &QAction::triggered, this, &frmMain::mnuAddDemo_Click);
    connect(watch, &QAction::triggered, this, &frmMain::mnuWatchFolders_Click);
    connect(setupPSP, &QAction::triggered, this, &frmMain::mnuSetupPSP_Click);
    connect(options, &QAction::triggered, this, &frmMain::mnuOptions_Click);
    connect(exit, &QAction::triggered, this, &frmMain::mnuExit_Click);
    connect(showLog, &QAction::triggered, this, &frmMain::mnuShowLog_Click);
    connect(about, &QAction::triggered, this, &frmMain::mnuAbout_Click);
    connect(addToTransfer, &QAction::triggered, this, &frmMain::mnuAddToTransfer_Click);
    connect(hbTransfer, &QAction::triggered, this, &frmMain::mnuHBTransfer_Click);
    connect(hbDel, &QAction::triggered, this, &frmMain::mnuHBDel_Click);
    ConnectFolderScans();
    ConnectItemCommands();
}

QAction* frmMain::menuAction(const QString& name) const
{
    // The pop-up menus are children of the window too: one search finds every entry.
    return findChild<QAction*>(name);
}

void frmMain::mnuAddDemo_Click()
{
    OpenFileRequest req;
    req.owner = this;
    req.filter = QString::fromLatin1(kDemoFilter);
    req.filterIndex = 1;
    req.title = QStringLiteral("Select EBOOT demo file");
    req.multiSelect = false;
    req.fileMustExist = true;
    const QStringList chosen = VBGetOpenFileName(req);
    if (chosen.isEmpty() || chosen.first().trimmed().isEmpty())
        return; // cancelled
    // The file may lie on a disk that stops answering: it is read by a job, and the item
    // made when that is done. As with AddFileToDB, the refusals report themselves.
    const std::string path = chosen.first().toStdString();
    const ItemType type = GetTypeFromExtension(app_, path);
    if (type == ItemType::None)
        return;
    app_.jobs.submitFor<MediaFacts>(
        JobRunner::kAddFilesQueue, [path, type](JobContext&) { return ReadMediaFacts(path, type); },
        [&app = app_, path](MediaFacts facts) { AddReadFileToDB(app, path, facts); });
}

void frmMain::mnuAddFile_Click()
{
    OpenFileRequest req;
    req.owner = this;
    req.filter = BuildAddFilesFilter(ToQt(app_.gPhotoFormats), ToQt(app_.gMusicFormats),
                                     ToQt(app_.gVideoFormats));
    req.filterIndex = 1;
    req.title = QStringLiteral("Select file(s) to add");
    req.multiSelect = true;
    req.fileMustExist = true;
    const QStringList chosen = VBGetOpenFileName(req);
    std::vector<std::string> files;
    for (const QString& f : chosen) {
        if (!f.trimmed().isEmpty())
            files.push_back(f.toStdString());
    }
    if (files.empty())
        return; // cancelled
    // Shows its own adding window and refusal reports.
    AddFileListToDB(app_, files);
}

void frmMain::mnuExit_Click()
{
    Form_Unload();
}

void frmMain::mnuShowLog_Click()
{
    frmLog& w = host_.windows().log();
    w.follow(app_.log);
    w.show();
    w.raise();
}

void frmMain::mnuAbout_Click()
{
    frmAbout& w = host_.windows().about();
    w.show();
    w.raise();
}

} // namespace korvi
