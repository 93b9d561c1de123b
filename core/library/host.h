#pragma once
// The one way core talks to the user, split by concern so that each feature adds to the
// interface it belongs to:
//   Prompts            message boxes and input prompts;
//   ProgressWindows    the adding and copy windows and the refusal reports shown after
//                      an operation;
//   AppLifeCycle       the windows of start-up and shut-down, and ending the program;
//   MainWindowRefresh  what core asks the main window to redraw after it changed things.
// Host is all four together: what AppState holds, and what core routines reach through
// app.ui(). The Qt program implements it in ui/ (QtHost, which hands MainWindowRefresh on
// to the main window); tests use a scripted fake (tests/support/fake_host.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvi {

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgAnswer { OK, Cancel, Yes, No, Retry, Abort, Ignore };

// The program's title, the caption of every message box that names none.
inline constexpr const char* kProgramTitle = "Korvi";

// The adding window: shows the file being added and carries the cancel flag of the
// operation it belongs to.
class AddProgress {
public:
    virtual ~AddProgress() = default;
    virtual void show() = 0; // visible, cancel flag cleared
    // A new operation that writes to the window without showing it (the watch-folder
    // scan): the cancel flag is cleared, the window is not shown.
    virtual void startHidden() = 0;
    virtual void setPath(const std::string& path) = 0;
    virtual bool cancelled() const = 0;
    virtual void close() = 0;
    // Called at once when the user cancels (the operation's job is cancelled then, even
    // while it waits on a disk); show() and startHidden() forget it.
    virtual void onCancel(std::function<void()> handler) { (void)handler; }
};

// The copy window of a transfer to the memory stick.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void start() = 0; // shown in its designed state
    virtual void setFile(const std::string& text) = 0;
    virtual void setSubFile(const std::string& text) = 0;
    virtual void setCurrent(std::uint64_t value, std::uint64_t max) = 0;
    virtual void setTotal(std::uint64_t value, std::uint64_t max) = 0;
    virtual void finish(const std::string& text) = 0; // `text` ("Finished!") and OK shown
    // Called at once when the user presses Cancel during the transfer; start() forgets it.
    virtual void onCancel(std::function<void()> handler) { (void)handler; }
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // defaultAnswer is the button Enter presses; without one, the first of the set. A
    // question whose Yes deletes or overwrites names MsgAnswer::No, so that a stray Enter
    // keeps the data.
    virtual MsgAnswer messageBox(const std::string& text, MsgButtons buttons = MsgButtons::OK,
                                 MsgIcon icon = MsgIcon::None,
                                 const std::string& title = kProgramTitle,
                                 std::optional<MsgAnswer> defaultAnswer = std::nullopt) = 0;
    // An input prompt; nullopt when the user cancels.
    virtual std::optional<std::string> inputBox(const std::string& prompt,
                                                const std::string& title = kProgramTitle,
                                                const std::string& defaultText = {}) = 0;
};

class ProgressWindows {
public:
    virtual ~ProgressWindows() = default;

    virtual AddProgress& addProgress() = 0;
    virtual TransferProgress& transferProgress() = 0;

    // One error window for one refusal reason, with its heading and entries.
    virtual void showErrorWindow(const std::string& heading,
                                 const std::vector<std::string>& items) = 0;
    // The invalid-files window for media of an added archive that were refused.
    virtual void showInvalidFiles(const std::vector<std::string>& names) = 0;
};

class AppLifeCycle {
public:
    virtual ~AppLifeCycle() = default;

    virtual void showSplash() = 0;
    virtual void closeSplash() = 0;
    virtual void showMainWindow() = 0;
    // Shows the first-run wizard; false when the host has none to show (a host without
    // windows), and start-up then opens the main window instead.
    virtual bool showStartWizard() = 0;
    virtual void showSaving() = 0;       // "Saving DB..." while shut-down writes the database
    virtual void unloadAllWindows() = 0; // closes every window, in the order they were loaded
    virtual void quit() = 0;             // ends the event loop: the process is closing
    // Calls `then` once `idle` answers true or `limit` has passed. A host with an event
    // loop lets it turn meanwhile, so the windows keep painting; this one waits on the
    // calling thread.
    virtual void whenIdle(const std::function<bool()>& idle, std::chrono::milliseconds limit,
                          const std::function<void()>& then)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!idle() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        then();
    }
};

class MainWindowRefresh {
public:
    virtual ~MainWindowRefresh() = default;

    virtual void refreshCats() = 0;
    virtual void refreshPSPCats() = 0;
    virtual void refreshPSPStatus() = 0;
    virtual void fillList() = 0;
    // A watch-folder scan began (true) or ended (false): meanwhile the main window's
    // scan timer is off and it refuses further scans.
    virtual void backScanRunning(bool running) = 0;
};

class Host : public Prompts,
             public ProgressWindows,
             public AppLifeCycle,
             public MainWindowRefresh {};

} // namespace korvi
