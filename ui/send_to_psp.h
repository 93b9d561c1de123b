#pragma once
// Sending the transfer list's items to the memory stick. The library is read on the
// calling (GUI) thread; the copying runs on a worker thread while the copy window shows
// its progress, so the window stays live however slow the stick is. One transfer runs
// at a time.

#include <string>
#include <vector>

namespace korvi {

struct AppState;

// Sends the items of `ids` in their order. Without a connected stick: the message
// "No PSP Connected" and nothing else. While a transfer runs: a message, and this one
// is not started. Returns at once; when the copying ends the refusals are shown, the
// copy window says "Finished!", and the main window refreshes its device tree and
// status line (refreshPSPCats, then refreshPSPStatus).
void SendToPSP(AppState& app, const std::vector<std::string>& ids);

// A transfer started by SendToPSP has not yet ended.
bool TransferRunning();

// The program is closing: a running transfer is told to stop (the file under way is
// removed, nothing more is copied) and is waited for, at most a few seconds (a stick
// that stopped answering can hold a write longer; the worker is then left to end on
// its own and reports nothing). Nothing of the transfer reaches the windows afterwards.
void StopTransfer();

} // namespace korvi
