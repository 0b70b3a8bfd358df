/*
 * Joins an output set, which owns the files and their descriptors, to the DOS services, through
 * which a builder writes by handle. Each file created is given a handle, and failures seen on that
 * handle go back to the set as DOS error texts. A handle of 0 marks a file that failed its create
 * or is already closed, and the checks and Close skip it. A run goes from reset through Begin,
 * creates, writes and Replace to End, whose result is the status.
 */
#include "dosoutput.h"

#include <cerrno>

#include "console.h"
#include "dosermsg.h"
#include "dosnames.h"
#include "keyboard.h"

namespace {

void PrintConsoleLine(const std::string& line) { console::PrintLine(line); }

std::string DosTextOf(int err, IoCall call, const std::string& path) {
    DosErrorCode code = DosCodeOf(err, call, path);
    return DosErrorText(code);
}

}  // namespace

void ResetRunServices() {
    DosResetServices();
    keyboard::ResetInput();
    hostpath::ResetLookups();
}

// The path matters only for an open; the other kinds are mapped from the errno alone.
DosErrorCode DosCodeOf(int err, IoCall call, const std::string& path) {
    switch (call) {
        case IoCall::Open: return DosCodeForOpen(err, path);
        case IoCall::Write: return DosCodeFromErrno(err, DosTransfer::Write);
        case IoCall::Other: break;
    }
    return DosCodeFromErrno(err);
}

Voice BuilderVoice(std::string label, void (*say)(const std::string& line)) {
    Voice voice;
    voice.say = say != nullptr ? say : PrintConsoleLine;
    voice.text = DosTextOf;
    voice.hostPaths = false;
    voice.writeOnStop = console::WriteOnStop;
    voice.stopHead = "\r\n";
    voice.lineEnd = "\r\n";
    voice.label = std::move(label);
    return voice;
}

DosOutputSet::DosOutputSet(std::vector<std::string> names, Voice voice) : set_(std::move(names), std::move(voice)) {}

bool DosOutputSet::Begin(const std::string& folder) { return set_.Begin(folder); }

DosOutFile& DosOutputSet::CreateOrReport(const std::string& name, DosErrorCode& error) {
    OutFile& file = set_.Create(name);
    // A deque keeps references to its elements valid as it grows, so a caller may hold this one
    // across later creates.
    DosOutFile& out = files_.emplace_back(DosOutFile{file});
    error = 0;
    if (file.fd >= 0) {
        DosAdopt(file.fd, file.regular, out.handle, error);
        // The set's own create succeeded here, so it has to be told that the file failed for want
        // of a handle.
        if (error != 0) set_.CreateFailed(file, EMFILE);
    } else {
        error = DosCodeOf(file.error, IoCall::Open, file.target.empty() ? name : file.target);
    }
    if (error != 0) set_.Speaks().say("Error creating file: " + DosErrorText(error));
    return out;
}

void DosOutputSet::CheckWrite(DosOutFile& out, DosErrorCode error) {
    // Writes to a file whose create failed were reported with the create.
    if (error == 0 || out.handle == 0) return;
    set_.WriteFailed(out.file, DosErrorText(error));
}

// With 512 bytes wanted, 100 written and no error code pending, the report is a write fault.
void DosOutputSet::CheckBlock(DosOutFile& out, int16_t wanted, int16_t written) {
    if (written >= wanted || out.handle == 0) return;
    // A block cut short without a failed call is a write fault all the same.
    DosErrorCode code = DosBlockError();
    if (code == kNoError) code = kWriteFault;
    set_.WriteFailed(out.file, DosErrorText(code));
}

void DosOutputSet::Close(DosOutFile& out) {
    if (out.handle == 0) return;
    DosErrorCode error = 0;
    DosClose(out.handle, error);
    CheckWrite(out, error);
    // Cleared only after CheckWrite, which ignores handle 0; a second Close, as from Replace, then
    // does nothing.
    out.handle = 0;
    set_.Close(out.file);
}

void DosOutputSet::NoteFailure() { set_.NoteFailure(); }

void DosOutputSet::Abandon() { set_.Abandon(); }

int DosOutputSet::Stop(const std::string& line) {
    set_.Speaks().say(line);
    Abandon();
    return End();
}

bool DosOutputSet::Replace() {
    // Closing writes out what the handles still hold, so a late write failure reaches the set
    // before its Replace runs.
    for (DosOutFile& out : files_) Close(out);
    return set_.Replace();
}

int DosOutputSet::End() {
    // Handles still open give their descriptors back unwritten: the set
    // closes them and removes what was not put in place.
    for (DosOutFile& out : files_) {
        if (out.handle == 0) continue;
        DosForget(out.handle);
        out.handle = 0;
    }
    int status = set_.End();
    hostpath::ResetLookups();
    console::Flush();
    return status;
}

OutputSet& DosOutputSet::Set() { return set_; }
