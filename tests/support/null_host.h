/*
 * Implements every Host call as a no-op or a fixed answer, so core routines that report progress
 * or ask questions run straight through without windows; the only state is the Add object that
 * addProgress hands out.
 */
#pragma once
// A Host that shows nothing and answers every message box with OK, for benchmarks
// that measure core routines without windows. Header-only.

#include "core/library/host.h"

#include <cstdlib>

namespace korvi::test {

class NullHost : public Host {
public:
    // Every addProgress call returns this one object, and cancelled() is always false, so an add
    // is never stopped.
    class Add : public AddProgress {
    public:
        void show() override {}
        void startHidden() override {}
        void setPath(const std::string&) override {}
        bool cancelled() const override { return false; }
        void close() override {}
    } add;
    MsgAnswer messageBox(const std::string&, MsgButtons, MsgIcon, const std::string&,
                         std::optional<MsgAnswer>) override
    {
        return MsgAnswer::OK;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&,
                                        const std::string&) override
    {
        return std::nullopt;
    }
    AddProgress& addProgress() override { return add; }
    // Calling this ends the whole process with std::abort instead of returning a progress object.
    TransferProgress& transferProgress() override { std::abort(); }
    void showErrorWindow(const std::string&, const std::vector<std::string>&) override {}
    void showInvalidFiles(const std::vector<std::string>&) override {}
    void showSplash() override {}
    void closeSplash() override {}
    void showMainWindow() override {}
    bool showStartWizard() override { return false; }
    void showSaving() override {}
    void unloadAllWindows() override {}
    void quit() override {}
    void refreshCats() override {}
    void refreshPSPCats() override {}
    void refreshPSPStatus() override {}
    void fillList() override {}
    void backScanRunning(bool) override {}
};

} // namespace korvi::test
