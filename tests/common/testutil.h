// Helpers shared by the tests: scratch folders, whole-file access and running
// a program in a folder with chosen standard input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testutil {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A test fixture whose body runs with the current directory set to a
// scratch folder (dir_), the old directory back afterwards.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir dir_;
    std::string old_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
int64_t FileSize(const std::string& path);  // -1 when missing

// The temporaries and commit records a run left in a folder (names ending in
// ".tmp", and KJV.PENDING), sorted; empty when the folder is tidy.
std::vector<std::string> Leftovers(const std::string& dir);

// Every regular file of a folder (links followed) with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir);

// Copy every regular file of `from` into `to`.
void CopyFolder(const std::string& from, const std::string& to);

enum class Stdin { Bytes, DevNull, Closed };

struct RunResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string out;     // standard output
    std::string err;     // standard error
};

// Run `exe` with `args` in folder `cwd`. Standard input is a file holding
// `input` (Stdin::Bytes), /dev/null, or closed.
RunResult Run(const std::string& exe, const std::string& cwd, const std::string& input = "",
              Stdin mode = Stdin::Bytes, const std::vector<std::string>& args = {});

// Console lines: the output split at CR LF (a last piece without CR LF kept).
std::vector<std::string> Lines(const std::string& out);

// The sample folder of the repository.
std::string SamplesDir();

// Little-endian field access on file images.
uint16_t U16(const std::string& bytes, size_t at);
int16_t I16(const std::string& bytes, size_t at);
uint32_t U32(const std::string& bytes, size_t at);
float F32(const std::string& bytes, size_t at);

}  // namespace testutil
