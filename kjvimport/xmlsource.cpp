/*
 * Each call runs the bytes at hand through conversion and mending before it reads more, so the
 * head taken from the Input goes first and a block just read waits in raw_.
 */
#include "xmlsource.h"

#include <cerrno>

#include "fail.h"
#include "syscalls.h"

void XmlSource::Next(XmlChunk& chunk) {
    spare_.swap(chunk.bytes);
    chunk.bytes.clear();
    chunk.edits.clear();
    chunk.mends.clear();
    chunk.error.clear();
    chunk.end = false;
    while (true) {
        bool ok = true;
        if (decoder_.Active()) {
            ok = decoder_.Convert(raw_, last_, recover_, work_, chunk.error, chunk.errorAt);
        } else if (work_.empty()) {
            work_.swap(raw_);
        } else {
            work_.append(raw_);
        }
        raw_.clear();
        // A conversion fault ends the input too, so the mender lets go of the text it held before
        // the fault.
        bool end = last_ || !ok;
        if (recover_) {
            mender_.Mend(work_, end, chunk.bytes, chunk.edits, chunk.mends);
        } else {
            chunk.bytes.swap(work_);
            work_.clear();
        }
        if (raw_.capacity() < (1 << 16)) {
            // The chunk took the buffer: the one it had is reused.
            raw_.swap(spare_);
            raw_.clear();
        }
        if (end) {
            chunk.end = true;
            return;
        }
        raw_.resize(1 << 16);
        ssize_t n = sys::ReadRetrying(in_.fd, raw_.data(), raw_.size());
        if (n < 0) {
            chunk.error = "cannot read: " + fail::HostText(errno);
            chunk.end = true;
            return;
        } else {
            raw_.resize(static_cast<size_t>(n));
            if (n == 0) last_ = true;
        }
        // An empty chunk is not handed over unless it ends the input; a long unfinished tag just
        // makes the loop read on.
        if (!chunk.bytes.empty()) return;
    }
}
