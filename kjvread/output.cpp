/*
 * Collects standard output in a buffer that goes out once it holds 65536 bytes, or sooner ahead of
 * a message.
 */
#include "output.h"

#include "fail.h"

void Output::Flush() {
    if (!failed_ && !fail::WriteOutput(buffer_, out)) {
        failed_ = true;
        status = 1;
    }
    // Emptied after a failure too, so dropped text cannot pile up.
    buffer_.clear();
}

void Output::Put(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= (1 << 16)) Flush();
}

void Output::Say(const std::string& line) {
    Flush();
    fail::Say(line);
}

void Output::Error(const std::string& line) {
    Say(line);
    status = 1;
}

void Output::Errors(const std::vector<std::string>& errors) {
    for (size_t k = 0; k < errors.size() && k < kErrorsShown; ++k) Error(errors[k]);
    // 23 errors give 20 lines, then "... 3 more such errors".
    if (errors.size() > kErrorsShown) Error("... " + std::to_string(errors.size() - kErrorsShown) + " more such errors");
}
