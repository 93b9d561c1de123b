#pragma once
// Files refused while adding or transferring, gathered and shown together afterwards,
// one window per reason.

#include <string>
#include <vector>

namespace korvi {

struct AppState;

namespace TransferErrorReason {
enum : int { NotFound = 0, NotTransferred = 1, AlreadyInList = 2, NotCompatible = 3, NoSpace = 4 };
}

struct TransferError {
    std::string Path; // the file's path, or the item's name for NoSpace
    int Reason = TransferErrorReason::NotFound;
};

using TransferErrors = std::vector<TransferError>;

std::string TransferErrorHeading(int reason);
void AddTransferError(TransferErrors& oErrors, const std::string& sPath, int lReason);
// One error window per reason that has entries, shown in the order of reasons
// 1, 2, 0, 3, 4; the list is emptied.
void ShowTransferErrors(AppState& app, TransferErrors& oErrors);
void ShowInvalidFiles(AppState& app, const std::vector<std::string>& sNames);

} // namespace korvi
