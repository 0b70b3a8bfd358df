#include "output.h"

#include <cerrno>
#include <cstring>

void Output::Flush() {
    if (!failed_ && (std::fwrite(buffer_.data(), 1, buffer_.size(), out) != buffer_.size() || std::fflush(out) != 0)) {
        failed_ = true;
        std::fprintf(err, "kjvread: cannot write standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    buffer_.clear();
}

void Output::Put(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= (1 << 16)) Flush();
}

void Output::Say(const std::string& line) {
    Flush();
    std::fprintf(err, "kjvread: %s\n", line.c_str());
}

void Output::Error(const std::string& line) {
    Say(line);
    status = 1;
}

void Output::Errors(const std::vector<std::string>& errors) {
    for (size_t k = 0; k < errors.size() && k < kErrorsShown; ++k) Error(errors[k]);
    if (errors.size() > kErrorsShown) Error("... " + std::to_string(errors.size() - kErrorsShown) + " more such errors");
}
