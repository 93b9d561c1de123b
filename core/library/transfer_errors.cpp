/*
 * Collects refused files as TransferError entries and reports them, one window per reason in the
 * order of kRefusalReasons. ShowTransferErrors empties the list, so the next batch starts fresh.
 */
#include "core/library/transfer_errors.h"

#include "core/library/app_state.h"

#include <cerrno>
#include <cstring>

namespace korvi {

std::string TransferErrorHeading(int reason)
{
    for (const RefusalReason& r : kRefusalReasons)
        if (r.reason == reason)
            return std::string(r.heading);
    return {};
}

void AddTransferError(TransferErrors& oErrors, const std::string& sPath, int lReason,
                      const std::string& sDetail)
{
    oErrors.push_back({sPath, lReason, sDetail});
}

std::string RefusalDetail(const std::string& why)
{
    // No space is recognised by finding the system's own ENOSPC message inside the reason text, so
    // this matches only reasons worded with strerror.
    if (why.find(std::strerror(ENOSPC)) != std::string::npos)
        return "no space left";
    return why;
}

std::string RefusalLine(const TransferError& e)
{
    return e.Detail.empty() ? e.Path : e.Path + " (" + e.Detail + ")";
}

void ShowTransferErrors(AppState& app, TransferErrors& oErrors)
{
    for (const RefusalReason& r : kRefusalReasons) {
        std::vector<std::string> items;
        // The whole list is scanned once per reason, so entries keep the order they were added in
        // within their window.
        for (const TransferError& e : oErrors)
            if (e.Reason == r.reason)
                items.push_back(RefusalLine(e));
        if (!items.empty())
            app.ui().showErrorWindow(std::string(r.heading), items);
    }
    oErrors.clear();
}

void ShowInvalidFiles(AppState& app, const std::vector<std::string>& sNames)
{
    app.ui().showInvalidFiles(sNames);
}

} // namespace korvi
