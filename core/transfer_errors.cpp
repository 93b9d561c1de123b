/*
 * Gathers refused files with a reason code and shows them grouped later. ShowTransferErrors walks
 * kRefusalReasons in table order and opens one window per reason with paths, then empties the
 * list. TransferErrorHeading returns an empty heading for an unknown code.
 */
#include "core/transfer_errors.h"

#include "core/app_state.h"

namespace korvi {

std::string TransferErrorHeading(int reason)
{
    for (const RefusalReason& r : kRefusalReasons)
        if (r.reason == reason)
            return std::string(r.heading);
    return {};
}

void AddTransferError(TransferErrors& oErrors, const std::string& sPath, int lReason)
{
    oErrors.push_back({sPath, lReason});
}

void ShowTransferErrors(AppState& app, TransferErrors& oErrors)
{
    for (const RefusalReason& r : kRefusalReasons) {
        std::vector<std::string> items;
        for (const TransferError& e : oErrors)
            if (e.Reason == r.reason)
                items.push_back(e.Path);
        if (!items.empty())
            app.ui().showErrorWindow(std::string(r.heading), items);
    }
    // Emptied whatever was shown, so entries whose reason is not in kRefusalReasons are dropped
    // without a window.
    oErrors.clear();
}

void ShowInvalidFiles(AppState& app, const std::vector<std::string>& sNames)
{
    app.ui().showInvalidFiles(sNames);
}

} // namespace korvi
