// frmMain: the save-data manager in the item list's place.

#include "ui/frm_main.h"

#include "core/app_state.h"
#include "saves/library_saves.h"
#include "saves/view/save_manager.h"

namespace korvi {

void frmMain::BuildSaveManager()
{
    svmSaves_ = new SaveManager(app_, client_);
    svmSaves_->setObjectName(QStringLiteral("svmSaves"));
    svmSaves_->hide();
}

void frmMain::FillSaves()
{
    svmSaves_->LoadLocalSaves();
    svmSaves_->RefreshAll();
}

void frmMain::ScanLibrarySaves()
{
    ScanSavesFolder(app_);
}

void frmMain::LoadDeviceSaves(bool connected)
{
    if (connected) {
        svmSaves_->LoadPSPSaves();
        WriteLog(app_, "Saves Loaded from PSP", "PSP");
    }
    // The rows of a stick that is gone or was read anew are never left on show.
    svmSaves_->RefreshPSP();
    svmSaves_->SetupScroll();
}

} // namespace korvi
