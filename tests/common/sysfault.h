// Faults of the operating system, made through the support layer's
// system-call seam (syscalls.h): the Nth call fails with an errno of its
// kind, or the process ends at it as if the power went; or every write to
// one file fails as on a full disk; or every open of one file fails.
#pragma once

#include <functional>
#include <string>

namespace sysfault {

enum class Action {
    Count,  // only count the calls
    Fail,   // the call fails: ENOSPC for a write, EIO for any other
    Exit,   // the process ends there with _exit(kExitStatus), nothing flushed
};

constexpr int kExitStatus = 99;

// From now on count the calls of the seam; the `nth` (from 1) gets `action`.
void Arm(long nth, Action action);

// Every write to a file whose name (the last part of its path) begins with
// `prefix` fails with `err`; every other call passes.
void FailWritesTo(const std::string& prefix, int err);

// Every open of a path whose last part is `name` fails with `err`.
void FailOpensOf(const std::string& name, int err);

// Back to the host's own calls.
void Disarm();

// The outcome of one run in a child process.
struct Outcome {
    int status = -1;      // the run's exit status; kExitStatus after Action::Exit
    bool fired = false;   // the armed call was reached
    std::string console;  // its standard output
};

// Run `run` (a program's Run function) in a forked child whose current
// directory is `dir`, its console caught, with the seam armed as `arm` says
// before the run starts. Standard input is /dev/null.
Outcome RunInChild(const std::string& dir, int (*run)(), const std::function<void()>& arm);

}  // namespace sysfault
