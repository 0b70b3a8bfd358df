#include "dosnames.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testutil.h"

namespace {

std::string Real(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

std::string Dos(const std::string& host) {
    std::string dos = "C:";
    for (char c : host) dos += c == '/' ? '\\' : c;
    return dos;
}

std::string UpperDos(const std::string& host) {
    std::string dos = Dos(host);
    for (char& c : dos) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return dos;
}

// A run in .../kjv, beside its case twin .../KJV and a folder Other.
class DosNames : public testutil::InTempDir {
protected:
    void SetUp() override {
        testutil::InTempDir::SetUp();
        root_ = Real(dir_.path());
        here_ = root_ + "/kjv";
        for (const char* folder : {"/kjv", "/KJV", "/Other", "/kjv/Sub", "/KJV/Sub"}) {
            ASSERT_EQ(::mkdir((root_ + folder).c_str(), 0755), 0);
        }
        for (const char* file : {"/kjv/GEN.TXT", "/kjv/gen.txt", "/kjv/Exo.txt", "/kjv/Sub/lev.txt",
                                 "/KJV/GEN.TXT", "/KJV/EXO.TXT", "/Other/num.txt"}) {
            testutil::WriteFile(root_ + file, "");
        }
        ASSERT_EQ(::chdir(here_.c_str()), 0);
        hostpath::ResetLookups();
    }
    void TearDown() override {
        hostpath::ResetLookups();
        testutil::InTempDir::TearDown();
    }
    std::string root_, here_;
};

// The current directory is taken as the host gives it; only the names below
// it are matched without regard to case, the name as written first, then
// the first match in byte order.
TEST_F(DosNames, NamesAreMatchedBelowTheCurrentDirectoryOnly) {
    const struct Case {
        std::string dos;
        std::string host;
    } cases[] = {
        {"GEN.TXT", here_ + "/GEN.TXT"},
        {"gen.txt", here_ + "/gen.txt"},
        {"Gen.Txt", here_ + "/GEN.TXT"},  // GEN.TXT sorts before gen.txt
        {"EXO.TXT", here_ + "/Exo.txt"},
        {"SUB\\LEV.TXT", here_ + "/Sub/lev.txt"},
        {"NEW.DAT", here_ + "/NEW.DAT"},
        // The whole name upper-cased still names the current directory, not
        // its case twin.
        {UpperDos(here_) + "\\GEN.TXT", here_ + "/GEN.TXT"},
        {UpperDos(here_) + "\\EXO.TXT", here_ + "/Exo.txt"},
        {UpperDos(here_) + "\\SUB\\LEV.TXT", here_ + "/Sub/lev.txt"},
        {Dos(here_) + "\\gen.txt", here_ + "/gen.txt"},
        // The current directory itself, and the names after it that leave it.
        {UpperDos(here_), here_},
        {UpperDos(here_) + "\\SUB", here_ + "/Sub"},
        {UpperDos(here_) + "\\.", here_ + "/."},
        {UpperDos(here_) + "\\..", here_ + "/.."},
        {UpperDos(here_) + "\\.\\EXO.TXT", here_ + "/./Exo.txt"},
        {UpperDos(here_) + "\\..\\OTHER\\NUM.TXT", here_ + "/../OTHER/NUM.TXT"},
        // Outside the current directory folders are taken as written; the
        // file's own name is still matched.
        {Dos(root_) + "\\OTHER\\NUM.TXT", root_ + "/OTHER/NUM.TXT"},
        {Dos(root_) + "\\Other\\NUM.TXT", root_ + "/Other/num.txt"},
        {"..\\Other\\NUM.TXT", here_ + "/../Other/num.txt"},
        {"..\\OTHER\\NUM.TXT", here_ + "/../OTHER/NUM.TXT"},
    };
    for (bool held : {false, true}) {
        hostpath::ResetLookups();
        if (held) hostpath::HoldCurrentDir(here_);
        for (const Case& c : cases) {
            EXPECT_EQ(hostpath::ToHost(c.dos + '\0'), c.host) << c.dos << (held ? " (held)" : "");
        }
        std::string dir, part;
        hostpath::SplitToHost(UpperDos(here_) + "\\SUB\\LEV.TXT", dir, part);
        EXPECT_EQ(dir, here_ + "/Sub");
        EXPECT_EQ(part, "LEV.TXT");
        hostpath::SplitToHost(UpperDos(here_) + "\\GEN.TXT", dir, part);
        EXPECT_EQ(dir, here_);
        EXPECT_EQ(part, "GEN.TXT");
    }
}

TEST_F(DosNames, FindEntryTakesTheNameAsWrittenFirst) {
    const struct Case {
        const char* name;
        const char* entry;
    } cases[] = {
        {"GEN.TXT", "GEN.TXT"}, {"gen.txt", "gen.txt"}, {"gEN.tXT", "GEN.TXT"},
        {"exo.txt", "Exo.txt"}, {"LEV.TXT", ""},        {"sub", "Sub"},
    };
    for (const Case& c : cases) EXPECT_EQ(hostpath::FindEntry(here_, c.name), c.entry) << c.name;
}

}  // namespace
