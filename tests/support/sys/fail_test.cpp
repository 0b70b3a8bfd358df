// How a program fails: the lines of fail.h, their statuses, and standard
// output that cannot be written.

#include "fail.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// What the error file received, the program's name set on it.
class Fail : public ::testing::Test {
protected:
    void SetUp() override {
        err_ = std::tmpfile();
        ASSERT_NE(err_, nullptr);
        fail::SetProgramName("prog", err_);
    }
    void TearDown() override {
        fail::SetProgramName("prog");
        std::fclose(err_);
    }
    std::string Said() {
        std::fflush(err_);
        std::rewind(err_);
        std::string text;
        for (int ch; (ch = std::fgetc(err_)) != EOF;) text += static_cast<char>(ch);
        return text;
    }
    std::FILE* err_ = nullptr;
};

TEST_F(Fail, Lines) {
    struct Case {
        int (*say)();
        int status;
        const char* line;
    };
    const Case cases[] = {
        {[] { return fail::UsageError("unknown option '-x'"); }, 2, "prog: unknown option '-x' (see prog --help)\n"},
        {[] { return fail::Error("cannot open a.txt", ENOENT); }, 1, "prog: cannot open a.txt: No such file or directory\n"},
        {[] { return fail::Error("cannot write", ENOSPC); }, 1, "prog: cannot write: No space left on device\n"},
        {[] { fail::Say("a note"); return 0; }, 0, "prog: a note\n"},
    };
    for (const Case& c : cases) {
        fail::SetProgramName("prog", err_);
        long at = std::ftell(err_);
        EXPECT_EQ(c.say(), c.status) << c.line;
        EXPECT_EQ(Said().substr(static_cast<size_t>(at)), c.line);
        std::fseek(err_, 0, SEEK_END);
    }
    EXPECT_STREQ(fail::ProgramName(), "prog");
}

TEST_F(Fail, StandardOutputWritten) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(fail::WriteOutput("text\n", out));
    EXPECT_EQ(fail::CloseStdout(0, out), 0);
    EXPECT_EQ(fail::CloseStdout(2, out), 2);
    EXPECT_EQ(Said(), "");
    std::fclose(out);
}

// A full disk: status 1 for a run that ended in order, its own status for
// one that did not, and one line however often the output is lost.
TEST_F(Fail, StandardOutputLost) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::FILE* out = std::fopen("/dev/full", "w");
    ASSERT_NE(out, nullptr);
    std::fputs("a report\n", out);
    EXPECT_EQ(fail::CloseStdout(0, out), 1);
    EXPECT_FALSE(fail::WriteOutput("more\n", out));
    std::fputs("the rest\n", out);
    EXPECT_EQ(fail::CloseStdout(2, out), 2);
    EXPECT_EQ(Said(), "prog: cannot write standard output: No space left on device\n");
    std::fclose(out);
}

}  // namespace
