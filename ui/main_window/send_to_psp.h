#pragma once
// Sending the transfer list's items to the memory stick. The library is read on the
// calling (GUI) thread; the copying runs as a job on the stick's queue of the job
// runner while the copy window shows its progress, so the window stays live however
// slow the stick is, and no other writer of the stick runs beside it. One transfer
// runs at a time. Closing the program cancels it with the other jobs (the file under
// way is removed, nothing more is copied) and reports nothing.

#include <string>
#include <vector>

namespace korvi {

struct AppState;

// Sends the items of `ids` in their order. Without a connected stick: the message
// "No PSP Connected" and nothing else. While a transfer runs: a message, and this one
// is not started. Returns at once; when the copying ends the refusals are shown, the
// copy window says "Finished!", and the main window refreshes its device tree and
// status line (refreshPSPCats, then refreshPSPStatus). Cancel in the copy window stops
// the transfer once the file under way is whole; the report lists what was not sent.
void SendToPSP(AppState& app, const std::vector<std::string>& ids);

// A transfer started by SendToPSP has not yet ended.
bool TransferRunning(const AppState& app);

} // namespace korvi
