#pragma once
// A Host for tests: records every message and window call, answers questions from
// queues the test fills, and never blocks.

#include "core/library/host.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvi::test {

struct RecordedMessage {
    std::string text;
    MsgButtons buttons;
    MsgIcon icon;
    std::string title;
    std::optional<MsgAnswer> defaultAnswer;
};

class FakeAddProgress : public AddProgress {
public:
    void show() override
    {
        visible = true;
        cancelFlag = false;
        ++shown;
    }
    void startHidden() override { cancelFlag = false; }
    void setPath(const std::string& p) override
    {
        paths.push_back(p);
        if (onPath)
            onPath(p);
    }
    bool cancelled() const override { return cancelFlag; }
    void close() override { visible = false; }

    bool visible = false;
    bool cancelFlag = false;
    int shown = 0;
    std::vector<std::string> paths;
    // Called with each path written, e.g. to tick Cancel part-way.
    std::function<void(const std::string&)> onPath;
};

class FakeTransferProgress : public TransferProgress {
public:
    void start() override
    {
        started = true;
        finished = false;
        files.clear();
        subFiles.clear();
    }
    void setFile(const std::string& t) override { files.push_back(t); }
    void setSubFile(const std::string& t) override { subFiles.push_back(t); }
    void setCurrent(std::uint64_t v, std::uint64_t m) override
    {
        current = v;
        currentMax = m;
    }
    void setTotal(std::uint64_t v, std::uint64_t m) override
    {
        total = v;
        totalMax = m;
    }
    void finish(const std::string& text) override
    {
        finished = true;
        finishText = text;
    }

    bool started = false, finished = false;
    std::string finishText;
    std::vector<std::string> files, subFiles;
    std::uint64_t current = 0, currentMax = 0, total = 0, totalMax = 0;
};

struct ErrorWindow {
    std::string heading;
    std::vector<std::string> items;
};

class FakeHost : public Host {
public:
    // Prompts: answered from the queues below, recorded in messages and prompts.
    MsgAnswer messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                         const std::string& title,
                         std::optional<MsgAnswer> defaultAnswer = std::nullopt) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;
    // ProgressWindows: the fake windows below; reports recorded.
    AddProgress& addProgress() override { return add; }
    TransferProgress& transferProgress() override { return copy; }
    void showErrorWindow(const std::string& heading, const std::vector<std::string>& items) override
    {
        errorWindows.push_back({heading, items});
    }
    void showInvalidFiles(const std::vector<std::string>& names) override
    {
        invalidFiles.push_back(names);
    }
    // AppLifeCycle and MainWindowRefresh: recorded in calls, in order.
    void showSplash() override { calls.push_back("showSplash"); }
    void closeSplash() override { calls.push_back("closeSplash"); }
    void showMainWindow() override { calls.push_back("showMainWindow"); }
    bool showStartWizard() override
    {
        calls.push_back("showStartWizard");
        return wizardAvailable;
    }
    void showSaving() override { calls.push_back("showSaving"); }
    void unloadAllWindows() override { calls.push_back("unloadAllWindows"); }
    void quit() override { calls.push_back("quit"); }
    void refreshCats() override { calls.push_back("refreshCats"); }
    void refreshPSPCats() override { calls.push_back("refreshPSPCats"); }
    void refreshPSPStatus() override { calls.push_back("refreshPSPStatus"); }
    void fillList() override { calls.push_back("fillList"); }
    void backScanRunning(bool running) override
    {
        calls.push_back(running ? "backScanRunning:on" : "backScanRunning:off");
    }

    // Answers for the next message boxes with more than an OK button (OK otherwise).
    std::deque<MsgAnswer> answers;
    // Answers for the next input prompts (nullopt = Cancel).
    std::deque<std::optional<std::string>> inputs;
    bool wizardAvailable = false;

    std::vector<RecordedMessage> messages;
    // Called with each message as it is shown, e.g. to look at the disk at that moment.
    std::function<void(const RecordedMessage&)> onMessage;
    std::vector<std::string> prompts;
    std::vector<ErrorWindow> errorWindows;
    std::vector<std::vector<std::string>> invalidFiles;
    std::vector<std::string> calls;
    FakeAddProgress add;
    FakeTransferProgress copy;
};

} // namespace korvi::test
