#include "core/transfer_errors.h"

#include "core/app_state.h"

namespace korvi {

std::string TransferErrorHeading(int reason)
{
    switch (reason) {
    case TransferErrorReason::NotFound:
        return "The following files could not be found, please check their paths are valid";
    case TransferErrorReason::NotTransferred:
        return "The following files wouldn't transfer to your PSP";
    case TransferErrorReason::AlreadyInList:
        return "The following files were already in the transfer list";
    case TransferErrorReason::NotCompatible:
        return "The following files could not be added to the DB, as they are not compatible with "
               "the PSP";
    case TransferErrorReason::NoSpace:
        return "There is not enough space on your PSP for the following files to be transferred";
    default:
        return {};
    }
}

void AddTransferError(TransferErrors& oErrors, const std::string& sPath, int lReason)
{
    oErrors.push_back({sPath, lReason});
}

void ShowTransferErrors(AppState& app, TransferErrors& oErrors)
{
    for (int reason : {1, 2, 0, 3, 4}) {
        std::vector<std::string> items;
        for (const TransferError& e : oErrors)
            if (e.Reason == reason)
                items.push_back(e.Path);
        if (!items.empty())
            app.ui().showErrorWindow(TransferErrorHeading(reason), items);
    }
    oErrors.clear();
}

void ShowInvalidFiles(AppState& app, const std::vector<std::string>& sNames)
{
    app.ui().showInvalidFiles(sNames);
}

} // namespace korvi
