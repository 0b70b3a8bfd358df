/*
 * Formats a program's error lines and gives failures their exit statuses, using one program name
 * and one error stream kept here. Lost standard output, whether met in WriteOutput or at the
 * closing flush, passes through one shared flag, so repeated failures give a single line.
 * SetProgramName clears that flag and so must come first in a run.
 */
#include "fail.h"

#include <cerrno>
#include <cstring>

#include "syscalls.h"

namespace fail {

namespace {

const char* program = "kjv";
std::FILE* errFile = stderr;
bool outputLost = false;  // the line about standard output was said

void SayOutputLost(int err) {
    if (outputLost) return;
    outputLost = true;
    // The error flag of a stream can be set while errno is 0; EIO then gives the line a real
    // reason.
    Say("cannot write standard output: " + HostText(err != 0 ? err : EIO));
}

}  // namespace

void SetProgramName(const char* name, std::FILE* err) {
    // Only the pointer is kept, so the name must outlive every later message.
    program = name;
    errFile = err;
    outputLost = false;
}

const char* ProgramName() { return program; }

std::FILE* ErrorFile() { return errFile; }

void Say(std::string_view what) {
    std::fprintf(errFile, "%s: %.*s\n", program, static_cast<int>(what.size()), what.data());
    std::fflush(errFile);
}

void SayAtOnce(std::string_view what) {
    std::string line = std::string(program) + ": ";
    line.append(what);
    line += '\n';
    int err = 0;
    sys::WriteFully(fileno(errFile), line.data(), line.size(), err);
}

int UsageError(std::string_view what) {
    std::fprintf(errFile, "%s: %.*s (see %s --help)\n", program, static_cast<int>(what.size()), what.data(),
                 program);
    std::fflush(errFile);
    return 2;
}

int Error(std::string_view what, int err) {
    Say(std::string(what) + ": " + HostText(err));
    return 1;
}

std::string HostText(int err) { return std::strerror(err); }

std::string Printable(std::string_view text, bool blanks, size_t most) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < most; ++i) {
        // Unsigned, because a negative char would be widened and print byte E9 as \xFFFFFFE9
        // instead of \xE9.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c > 0x20 || (blanks && c == 0x20)) && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (text.size() > most) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

bool WriteOutput(std::string_view text, std::FILE* out) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0) return true;
    SayOutputLost(errno);
    return false;
}

int CloseStdout(int status, std::FILE* out) {
    errno = 0;
    bool lost = std::fflush(out) != 0;
    int err = errno;
    // A flush can succeed after an earlier write failed; the stream's sticky error flag still
    // tells of that loss.
    lost = lost || std::ferror(out) != 0;
    if (!lost) return status;
    SayOutputLost(err);
    std::clearerr(out);
    return status == 0 ? 1 : status;
}

}  // namespace fail
