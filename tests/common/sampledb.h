// The bundled sample built in build order, once for a test suite: after
// textgen alone, and complete. For test programs that know the four
// programs (TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "testutil.h"

class SampleDatabases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        textgenOnly_ = new testutil::TempDir;
        full_ = new testutil::TempDir;
        testutil::BuildSampleDatabases({TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE}, textgenOnly_->path(),
                                       full_->path());
    }
    static void TearDownTestSuite() {
        delete textgenOnly_;
        delete full_;
        textgenOnly_ = nullptr;
        full_ = nullptr;
    }

    // A copy of the complete database with `name` changed by `edit`.
    static void CopyWith(const testutil::TempDir& to, const std::string& name, void (*edit)(std::string&)) {
        testutil::CopyDataFilesWith(full_->path(), to.path(), name, edit);
    }

    static inline testutil::TempDir* textgenOnly_ = nullptr;
    static inline testutil::TempDir* full_ = nullptr;
};
