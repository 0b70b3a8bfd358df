// Helpers shared by the tests: scratch folders, whole-file access and running
// a program in a folder with chosen standard input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace testutil {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    // In the folder `base`, not in TMPDIR.
    explicit TempDir(const std::string& base);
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

// Console lines: the output split at `end`, CR LF unless told (a last piece
// without it kept).
std::vector<std::string> Lines(const std::string& out, std::string_view end = "\r\n");

// The rows of a table of tab-separated columns, each padded to `columns`
// (empty lines and lines that begin with "#" skipped); none when the file
// cannot be read.
std::vector<std::vector<std::string>> ReadTable(const std::string& path, size_t columns);

// The sample folder of the repository.
std::string SamplesDir();

// The data files, in the order of the build.
extern const char* const kDataFiles[6];

// The sample built in two folders: `textgenOnly` after textgen alone, `full`
// after textgen, bookgen, chaptgen and topicgen (the programs by path).
struct Programs {
    std::string textgen, bookgen, chaptgen, topicgen;
};
void BuildSampleDatabases(const Programs& programs, const std::string& textgenOnly, const std::string& full);

// The book files of the New Testament of the sample alone in `dir`: those
// of the Old Testament are empty. Built by textgen, bookgen and chaptgen.
void NewTestamentBooks(const std::string& dir);
void BuildNewTestament(const Programs& programs, const std::string& dir);

// The data files of `from` copied into `to`, the file `name` changed by `edit`.
void CopyDataFilesWith(const std::string& from, const std::string& to, const std::string& name,
                       void (*edit)(std::string&));

// Records of file images, through the codecs of records.h (rec::Codec<R>:
// the size and the functions of record R).
using rec::Codec;

// Record `index` of a file image (which must hold it whole).
template <typename R>
R RecordAt(const std::string& bytes, size_t index) {
    if ((index + 1) * Codec<R>::kSize > bytes.size()) throw std::out_of_range("record beyond the file image");
    return Codec<R>::Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + index * Codec<R>::kSize);
}

// The whole records of a file image.
template <typename R>
std::vector<R> RecordsOf(const std::string& bytes) {
    std::vector<R> records;
    for (size_t i = 0; (i + 1) * Codec<R>::kSize <= bytes.size(); ++i) records.push_back(RecordAt<R>(bytes, i));
    return records;
}

// Record `index` of a file image replaced by `r` (the image grows to hold it).
template <typename R>
void PutRecord(std::string& bytes, size_t index, const R& r) {
    if ((index + 1) * Codec<R>::kSize > bytes.size()) bytes.resize((index + 1) * Codec<R>::kSize, '\0');
    Codec<R>::Encode(r, reinterpret_cast<uint8_t*>(bytes.data()) + index * Codec<R>::kSize);
}

// The file image of records.
template <typename R>
std::string FileOf(const std::vector<R>& records) {
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) PutRecord(bytes, i, records[i]);
    return bytes;
}

// Record `index` of a file image decoded, changed by `edit`, encoded back.
template <typename R, typename Edit>
void EditRecord(std::string& bytes, size_t index, Edit edit) {
    R r = RecordAt<R>(bytes, index);
    edit(r);
    PutRecord(bytes, index, r);
}

}  // namespace testutil
