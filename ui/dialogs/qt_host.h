#pragma once
// QtHost: the Qt side of core's Host (core/library/host.h), all four of its concerns. The
// prompts, the life cycle and the refresh come from QtHostBase (ui/host); this part adds
// the windows the host shows for core: the progress sinks driving frmAdd and frmCopy,
// the report windows, the splash and the saving window, all kept in the WindowRegistry
// (windows()) with the load order of every other window.
//
// The program builds one after its QApplication, wires it and hands it to core:
//
//     QApplication qapp(argc, argv);
//     korvi::AppState app;  app.host = &host;  ...
//     korvi::QtHost host;
//     host.bindStyle(app.gStyle);                       // ApplyStyle reads it at each load
//     host.setMainWindowFactory([&] { return new frmMain(app, host); });
//     // the main window, once built: host.setMainWindowRefresh(this);

#include "ui/dialogs/progress_sinks.h"
#include "ui/dialogs/window_registry.h"
#include "ui/host/qt_host_base.h"

namespace korvi {

class QtHost final : public QtHostBase {
public:
    QtHost();
    ~QtHost() override;

    WindowRegistry& windows() { return windows_; }

    // --- ProgressWindows -------------------------------------------------------------
    AddProgress& addProgress() override { return addProgress_; }
    TransferProgress& transferProgress() override { return transferProgress_; }

    void showErrorWindow(const std::string& heading,
                         const std::vector<std::string>& items) override;
    void showInvalidFiles(const std::vector<std::string>& names) override;

    // --- AppLifeCycle: the windows of start-up and shut-down ----------------------------
    void showSplash() override;
    void closeSplash() override;
    void showSaving() override;

private:
    // Declared first: destroyed last, after the sinks that refer to it.
    WindowRegistry windows_;
    QtAddProgress addProgress_;
    QtTransferProgress transferProgress_;
};

} // namespace korvi
