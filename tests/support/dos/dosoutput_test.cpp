// The builders' output set: the set's files under DOS handles.

#include "dosoutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

std::vector<std::string> said;

void Say(const std::string& line) { said.push_back(line); }

class DosOutput : public testutil::InTempDir {
protected:
    void SetUp() override {
        testutil::InTempDir::SetUp();
        ResetRunServices();
        said.clear();
    }
    void TearDown() override {
        ResetRunServices();
        testutil::InTempDir::TearDown();
    }
};

// Written through the handle, put in place by the set; the handle gives
// the descriptor back at its close, and the set closes it.
TEST_F(DosOutput, WritesThroughTheHandleAndReplaces) {
    testutil::WriteFile(dir_ / "KJV.CDX", "old");
    DosOutputSet set({"KJV.CDX"}, BuilderVoice({}, Say));
    ASSERT_TRUE(set.Begin());
    DosErrorCode error = -1;
    DosOutFile& cdx = set.CreateOrReport("KJV.CDX", error);
    ASSERT_EQ(error, 0);
    ASSERT_GE(cdx.handle, 5);
    DosWriteString(cdx.handle, "new", error);
    set.CheckWrite(cdx, error);
    set.Close(cdx);
    EXPECT_EQ(cdx.handle, 0);
    EXPECT_EQ(cdx.file.fd, -1);
    EXPECT_TRUE(set.Replace());
    EXPECT_EQ(set.End(), 0);
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_EQ(testutil::ReadFile(dir_ / "KJV.CDX"), "new");
    EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
}

// A handle table with no room left fails the create as DOS does: code 4.
TEST_F(DosOutput, AFullHandleTableFailsTheCreate) {
    testutil::WriteFile(dir_ / "KJV.CDX", "old");
    std::vector<FileHandle> taken;
    for (;;) {
        FileHandle h = 0;
        DosErrorCode e = 0;
        DosCreate(std::string("F") + std::to_string(taken.size()) + ".DAT" + '\0', h, e);
        if (e != 0) {
            ASSERT_EQ(e, kTooManyOpenFiles);
            break;
        }
        taken.push_back(h);
    }
    {
        DosOutputSet set({"KJV.CDX"}, BuilderVoice({}, Say));
        ASSERT_TRUE(set.Begin());
        DosErrorCode error = 0;
        DosOutFile& cdx = set.CreateOrReport("KJV.CDX", error);
        EXPECT_EQ(error, kTooManyOpenFiles);
        EXPECT_EQ(cdx.handle, 0);
        EXPECT_FALSE(set.Replace());
        EXPECT_EQ(set.End(), 1);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Error creating file: Too many open files (no handles left)",
                                              "KJV.CDX could not be created; KJV.CDX is unchanged."}));
    EXPECT_EQ(testutil::ReadFile(dir_ / "KJV.CDX"), "old");
    EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
}

}  // namespace
