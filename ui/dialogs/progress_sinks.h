#pragma once
// The Qt side of core's progress sinks: QtAddProgress drives frmAdd, QtTransferProgress
// drives frmCopy, each through the window registry (a window that was closed is made
// afresh on the next touch, never touched after it is gone).

#include "core/library/host.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

namespace korvi {

class WindowRegistry;
class frmAdd;

// The adding window of one operation at a time. The cancel flag belongs to the
// operation: Cancel (which ticks chkExit) sets it, it stays set even when the window is
// closed and made again within the same operation, and show() — the start of the next
// operation — clears it.
class QtAddProgress final : public AddProgress {
public:
    explicit QtAddProgress(WindowRegistry& windows);
    ~QtAddProgress() override;

    void show() override;
    // The next operation, its window left as it is (hidden when not yet shown).
    void startHidden() override
    {
        cancelled_ = false;
        onCancel_ = nullptr;
    }
    // Writes labPath; a window not yet loaded is created without being shown (the
    // background scan). A visible window repaints at most every 50 ms.
    void setPath(const std::string& path) override;
    bool cancelled() const override { return cancelled_; }
    void close() override;
    void onCancel(std::function<void()> handler) override { onCancel_ = std::move(handler); }

private:
    frmAdd& window();

    WindowRegistry& windows_;
    QPointer<frmAdd> wired_;
    QMetaObject::Connection connection_;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
    QElapsedTimer repaintTimer_;
};

// The copy window of a transfer. start() gives every transfer a window in its designed
// state (an old one still up is destroyed first). A window the user closed after Cancel
// is not made again for that transfer's progress or end.
class QtTransferProgress final : public TransferProgress {
public:
    explicit QtTransferProgress(WindowRegistry& windows);

    void start() override;
    void setFile(const std::string& text) override;
    void setSubFile(const std::string& text) override;
    void setCurrent(std::uint64_t value, std::uint64_t max) override;
    void setTotal(std::uint64_t value, std::uint64_t max) override;
    void finish(const std::string& text) override;
    void onCancel(std::function<void()> handler) override;

private:
    void repaintSoon(bool force);

    WindowRegistry& windows_;
    std::function<void()> onCancel_;
    QElapsedTimer repaintTimer_;
};

} // namespace korvi
