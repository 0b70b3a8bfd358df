// A book file that the directory search finds but that is gone when textgen
// opens it. The library named by VANISH_SHIM, preloaded into the program,
// makes every open of the file named by KJVTEST_VANISH fail with ENOENT
// while stat and readdir still see it.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

namespace {

using testutil::Lines;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;

// Sets environment variables for the programs started while it lives (a
// child inherits them) and puts the old values back afterwards.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Append(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        Set(name, old && *old ? std::string(old) + ":" + value : value);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#if defined(TEXTGEN_DYNAMIC_EXE) && defined(VANISH_SHIM)

// textgen with the shim preloaded and `name` vanishing. The installed
// textgen is linked statically, where no library can be preloaded; this one
// is the same program linked dynamically.
RunResult RunVanishing(const std::string& dir, const std::string& name) {
    ScopedEnv env;
    env.Set("KJVTEST_VANISH", name);
    env.Set("LD_PRELOAD", VANISH_SHIM);
    // The sanitizer runtime wants to be first in the list of libraries; the
    // shim takes that place, which is harmless here.
    env.Append("ASAN_OPTIONS", "verify_asan_link_order=0");
    return testutil::Run(TEXTGEN_DYNAMIC_EXE, dir, "", Stdin::DevNull);
}

TEST(VanishingBookFile, FoundButNotOpenedEndsTheRun) {
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    RunResult r = RunVanishing(dir.path(), "EXO.TXT");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out << r.err;
    // The book before it was read in full, the run ends at this one.
    std::string reading;
    for (const std::string& line : lines)
        if (line.rfind("Reading C:\\", 0) == 0) reading = line;
    const std::string& last = lines.back();
    ASSERT_GT(reading.size(), 8u) << r.out;
    ASSERT_EQ(reading.substr(reading.size() - 8), "\\EXO.TXT") << reading;
    std::string dosName = reading.substr(8);
    EXPECT_EQ(last, "Unable to open " + dosName + ": File not found; aborting program.") << r.out;
    for (const std::string& line : lines) {
        EXPECT_NE(line, "All Done.");
        EXPECT_EQ(line.rfind("Unable to find", 0), std::string::npos) << "the search must still see the file";
    }
    EXPECT_EQ(testutil::FileSize(dir / "KJV.BOO"), 0);
    EXPECT_GT(testutil::FileSize(dir / "KJV.DAT"), 0) << "Genesis stays written";
}

TEST(VanishingBookFile, ShimLeavesOtherFilesAlone) {
    // The same run with a name that no file has is a full, clean build: the
    // shim itself changes nothing else.
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    RunResult r = RunVanishing(dir.path(), "NOSUCH.TXT");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_FALSE(Lines(r.out).empty());
    EXPECT_EQ(Lines(r.out).back(), "All Done.");
    TempDir plain;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", plain.path());
    ASSERT_EQ(testutil::Run(TEXTGEN_EXE, plain.path(), "", Stdin::DevNull).status, 0);
    for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO"})
        EXPECT_TRUE(testutil::ReadFile(dir / name) == testutil::ReadFile(plain / name)) << name << " differs";
}

#endif

}  // namespace
