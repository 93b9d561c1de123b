#pragma once
// Files refused while adding or transferring, gathered and shown together afterwards,
// one window per reason.

#include <string>
#include <string_view>
#include <vector>

namespace korvi {

struct AppState;

namespace TransferErrorReason {
enum : int {
    NotFound = 0,
    NotTransferred = 1,
    AlreadyInList = 2,
    NotCompatible = 3,
    NoSpace = 4,
    StickRemoved = 5, // not sent: the stick went away during the transfer
    Stopped = 6,      // not sent: the user cancelled the transfer
};
}

struct TransferError {
    std::string Path; // the file's path, or the item's name for NoSpace
    int Reason = TransferErrorReason::NotFound;
    std::string Detail{}; // why this file in particular was refused; may be empty
};

// The detail of a group member whose item is not in the library.
inline constexpr std::string_view kNoSuchItemDetail = "no such item in the library";
// A failed copy's reason as the report words it: a full stick reads "no space left";
// other reasons are kept as they are.
std::string RefusalDetail(const std::string& why);
// A report line: the path, and the detail beside it in brackets when there is one.
std::string RefusalLine(const TransferError& e);

using TransferErrors = std::vector<TransferError>;

struct RefusalReason {
    int reason;
    std::string_view heading; // the heading of its error window
};

// Every refusal reason, in the order their error windows are shown (which is not the
// order of the reason numbers).
inline constexpr RefusalReason kRefusalReasons[] = {
    {TransferErrorReason::NotTransferred, "The following files wouldn't transfer to your PSP"},
    {TransferErrorReason::AlreadyInList, "The following files were already in the transfer list"},
    {TransferErrorReason::NotFound,
     "The following files could not be found, please check their paths are valid"},
    {TransferErrorReason::NotCompatible,
     "The following files could not be added to the DB, as they are not compatible with the PSP"},
    {TransferErrorReason::NoSpace,
     "There is not enough space on your PSP for the following files to be transferred"},
    {TransferErrorReason::StickRemoved,
     "The PSP was removed during the transfer, the following files were not transferred"},
    {TransferErrorReason::Stopped,
     "The transfer was cancelled, the following files were not transferred"},
};

// The heading of a reason's window; empty for an unknown reason.
std::string TransferErrorHeading(int reason);
void AddTransferError(TransferErrors& oErrors, const std::string& sPath, int lReason,
                      const std::string& sDetail = {});
// One error window per reason that has entries (one RefusalLine each), in the order of
// kRefusalReasons; entries with an unknown reason are not shown. The list is emptied.
void ShowTransferErrors(AppState& app, TransferErrors& oErrors);
void ShowInvalidFiles(AppState& app, const std::vector<std::string>& sNames);

} // namespace korvi
