#pragma once
// While an EndOnSignals object lives, SIGTERM, SIGHUP and SIGINT end the process the way
// they end a program that does not catch them, instead of reaching the handlers the
// program put in place (which close it through its event loop and save its work). For
// the stretches where there is nothing to save yet and the event loop cannot turn: the
// library being loaded, which takes seconds for a large file and waits as long as a disk
// that stopped answering does. A signal the process ignores stays ignored; the handlers
// come back when the object goes.

#include <array>
#include <csignal>

namespace korvi::platform {

class EndOnSignals {
public:
    EndOnSignals();
    ~EndOnSignals();
    EndOnSignals(const EndOnSignals&) = delete;
    EndOnSignals& operator=(const EndOnSignals&) = delete;

private:
    static constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};
    std::array<struct sigaction, kSignals.size()> previous_{};
    std::array<bool, kSignals.size()> changed_{};
};

} // namespace korvi::platform
