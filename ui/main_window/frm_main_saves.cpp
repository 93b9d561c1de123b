// frmMain: the save-data manager in the item list's place.

#include "ui/main_window/frm_main.h"

#include "core/library/app_state.h"
#include "saves/library_saves.h"
#include "saves/view/save_manager.h"

#include <QPointer>

namespace korvi {

void frmMain::BuildSaveManager()
{
    svmSaves_ = new SaveManager(app_, client_);
    svmSaves_->setObjectName(QStringLiteral("svmSaves"));
    svmSaves_->hide();
    connect(svmSaves_, &SaveManager::stickWaitChanged, this, &frmMain::ShowStatusText);
}

void frmMain::FillSaves()
{
    svmSaves_->LoadLocalSaves();
    svmSaves_->RefreshAll();
}

void frmMain::ScanLibrarySaves()
{
    // The list shows what the library holds at once; the library's saves folder is read
    // by a job, and the list is filled again when that found new saves.
    QPointer<frmMain> self(this);
    StartScanSavesFolder(
        app_,
        [self](std::size_t added) {
            if (added)
                self->FillSaves();
        },
        [self] { return !self.isNull(); });
}

void frmMain::LoadDeviceSaves(bool connected, std::function<void()> ended)
{
    if (connected) {
        QPointer<frmMain> self(this);
        svmSaves_->LoadPSPSaves(
            [self] {
                WriteLog(self->app_, "Saves Loaded from PSP", "PSP");
                self->svmSaves_->RefreshPSP();
                self->svmSaves_->SetupScroll();
            },
            std::move(ended));
        return;
    }
    svmSaves_->DropPSPSavesLoad();
    // The rows of a stick that is gone are never left on show.
    svmSaves_->RefreshPSP();
    svmSaves_->SetupScroll();
    if (ended)
        ended();
}

} // namespace korvi
