/*
 * Routes the stop signals to one handler, which runs the actions that OnStop stored, in slot
 * order. The slots are atomic because the handler may read them while OnStop sets one. Hold and
 * Release block and unblock the same signals.
 */
#include "stopsig.h"

#include <signal.h>

#include <atomic>

namespace stopsig {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<void (*)(int)> steps[kSteps] = {};
bool installed = false;

void Handler(int sig) {
    for (auto& step : steps) {
        if (void (*action)(int) = step.load()) action(sig);
    }
    // The default action must be back before the raise, or the raised signal would run this
    // handler again.
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns: the process ends by it
}

void Install() {
    if (installed) return;
    installed = true;
    for (int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = Handler;
        sigemptyset(&act.sa_mask);
        // Blocks the other stop signals during the handler, so that a second one cannot start the
        // steps again midway.
        for (int other : kSignals) sigaddset(&act.sa_mask, other);
        act.sa_flags = SA_RESTART;
        sigaction(sig, &act, nullptr);
    }
}

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

}  // namespace

void OnStop(Step step, void (*action)(int signal)) {
    Install();
    steps[step].store(action);
}

void Hold() {
    sigset_t set = StopSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void Release() {
    sigset_t set = StopSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace stopsig
