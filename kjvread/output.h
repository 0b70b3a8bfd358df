// The output of one kjvread run: verses on standard output, written in large
// pieces; errors on standard error, one line each, after what was printed
// before them. Standard output that cannot be written is an error (status 1)
// and what follows it is dropped.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct Output {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    int status = 0;  // 1 after an error

    // Text for standard output.
    void Put(std::string_view text);
    // One error line ("kjvread: " and the line); the status becomes 1.
    void Error(const std::string& line);
    // Errors of one pass: the first kErrorsShown, then their count.
    void Errors(const std::vector<std::string>& errors);
    // A line on standard error that is not an error (a warning, a count).
    void Say(const std::string& line);
    // Writes out what is buffered.
    void Flush();

    static constexpr size_t kErrorsShown = 20;

private:
    std::string buffer_;
    bool failed_ = false;  // standard output could not be written; the rest is dropped
};
