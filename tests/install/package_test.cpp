// The Debian package of this build, made by cpack -G DEB and taken apart with
// dpkg-deb: stripped programs, a compressed manual page for each, the
// machine-readable copyright file, the sample texts from which an installed
// copy builds a database, and the libraries of the dynamic programs in its
// Depends. Skipped where cpack or the Debian tools it needs are missing.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::FileExists;
using testutil::FileSize;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::SamplesDir;
using testutil::Stdin;
using testutil::TempDir;

namespace {

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, at);)
        if (!item.empty()) items.push_back(item);
    return items;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A program found on PATH, or "" when there is none.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (const std::string& dir : Split(path != nullptr ? path : "/usr/bin:/bin", ':')) {
        std::string exe = dir + "/" + name;
        if (access(exe.c_str(), X_OK) == 0) return exe;
    }
    return "";
}

RunResult Tool(const std::string& name, const std::vector<std::string>& args, const std::string& cwd = "/") {
    return testutil::Run(OnPath(name), cwd, "", Stdin::DevNull, args);
}

// The paragraphs of a control-style file: runs of lines between empty lines.
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::string current;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            if (!current.empty()) paragraphs.push_back(current);
            current.clear();
        } else {
            current += line + "\n";
        }
    }
    if (!current.empty()) paragraphs.push_back(current);
    return paragraphs;
}

// The value of a field of a paragraph (its first line), "" when it has none.
std::string Field(const std::string& paragraph, const std::string& name) {
    for (const std::string& line : Split(paragraph, '\n'))
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    return "";
}

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // cpack's DEB generator runs dpkg-shlibdeps and file for Depends;
        // the test reads the package with dpkg-deb, readelf and gzip.
        for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file", "readelf", "gzip"})
            if (OnPath(tool).empty()) missing_ += std::string(missing_.empty() ? "" : ", ") + tool;
        if (access(KJV_CPACK, X_OK) != 0) missing_ += std::string(missing_.empty() ? "" : ", ") + "cpack";
        if (!missing_.empty()) return;
        unsetenv("DESTDIR");
        // The package as configured but compressed with gzip, not xz: the
        // contents are the same, and xz takes most of a minute on the
        // programs of a sanitizer build.
        out_ = new TempDir;
        cpack_ = testutil::Run(KJV_CPACK, out_->path(), "", Stdin::DevNull,
                               {"-G", "DEB", "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip", "--config",
                                KJV_BINARY_DIR "/CPackConfig.cmake", "-B", out_->path()});
        RunResult ls = testutil::Run("/bin/sh", out_->path(), "", Stdin::DevNull, {"-c", "ls *.deb"});
        std::vector<std::string> debs = Split(ls.out, '\n');
        if (cpack_.status != 0 || debs.size() != 1) return;
        deb_ = out_->path() + "/" + debs[0];
        root_ = out_->path() + "/root";
        extract_ = Tool("dpkg-deb", {"-x", deb_, root_});
        control_ = Tool("dpkg-deb", {"-f", deb_}).out;
        listing_ = Tool("dpkg-deb", {"-c", deb_}).out;
        std::printf("package %s: %lld bytes\n", debs[0].c_str(), static_cast<long long>(FileSize(deb_)));
    }
    static void TearDownTestSuite() {
        delete out_;
        out_ = nullptr;
    }
    void SetUp() override {
        if (!missing_.empty())
            GTEST_SKIP() << "not installed: " << missing_
                         << " (bash scripts/deps.sh file dpkg-dev:/usr/bin/dpkg-shlibdeps)";
        ASSERT_EQ(cpack_.status, 0) << cpack_.out << cpack_.err;
        ASSERT_FALSE(deb_.empty()) << "no single .deb made\n" << cpack_.out;
        ASSERT_EQ(extract_.status, 0) << extract_.err;
    }

    static std::vector<std::string> Programs() { return Split(KJV_PACKAGE_PROGRAMS, ','); }
    static std::string Usr(const std::string& path) { return root_ + "/usr/" + path; }

    static std::string missing_;
    static TempDir* out_;
    static RunResult cpack_, extract_;
    static std::string deb_, root_, control_, listing_;
};

std::string Package::missing_;
TempDir* Package::out_ = nullptr;
RunResult Package::cpack_;
RunResult Package::extract_;
std::string Package::deb_, Package::root_, Package::control_, Package::listing_;

TEST_F(Package, ControlNamesTheLibrariesOfTheDynamicPrograms) {
    EXPECT_EQ(Field(control_, "Package"), "kjvdata");
    EXPECT_EQ(Field(control_, "Version"), KJV_VERSION);
    std::string arch = Tool("dpkg", {"--print-architecture"}).out;
    if (!arch.empty()) {
        EXPECT_EQ(Field(control_, "Architecture") + "\n", arch);
    }
    std::string depends = Field(control_, "Depends");
    EXPECT_TRUE(Contains(depends, "libc6")) << control_;
#ifdef KJV_HAS_KJVSERVE
    EXPECT_TRUE(Contains(depends, "libmicrohttpd")) << control_;
#endif
#ifdef KJV_HAS_KJVIMPORT
    EXPECT_TRUE(Contains(depends, "libxml2")) << control_;
    EXPECT_TRUE(Contains(depends, "libutf8proc")) << control_;
#endif
#ifdef KJV_HAS_KJVTOPICS
    // kjvtopics opens zipped SWORD modules, and runs Debian's mod2imp on them.
    EXPECT_TRUE(Contains(depends, "libzip")) << control_;
    EXPECT_TRUE(Contains(Field(control_, "Suggests"), "libsword-utils")) << control_;
#endif
}

TEST_F(Package, EveryFileUnderUsr) {
    std::vector<std::string> lines = Split(listing_, '\n');
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::string path = line.substr(line.rfind(' ') + 1);
        EXPECT_TRUE(path == "./" || path.rfind("./usr/", 0) == 0) << line;
        EXPECT_FALSE(Contains(path, "install_manifest")) << line;
    }
}

TEST_F(Package, ProgramsAreStripped) {
    for (const std::string& program : Programs()) {
        std::string exe = Usr("bin/" + program);
        struct stat st;
        ASSERT_EQ(stat(exe.c_str(), &st), 0) << program;
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH)) << program;
        RunResult sections = Tool("readelf", {"-S", "-W", exe});
        ASSERT_EQ(sections.status, 0) << program << ": " << sections.err;
        EXPECT_FALSE(Contains(sections.out, ".debug_")) << program << " keeps its debugging sections";
        EXPECT_FALSE(Contains(sections.out, ".symtab")) << program << " keeps its symbol table";
        EXPECT_TRUE(Contains(Tool("file", {"-b", exe}).out, ", stripped")) << program;
        std::printf("%s: %lld bytes\n", program.c_str(), static_cast<long long>(st.st_size));
    }
}

TEST_F(Package, AManualPageForEachProgramCompressed) {
    for (const std::string& program : Programs()) {
        std::string page = Usr("share/man/man1/" + program + ".1.gz");
        ASSERT_TRUE(FileExists(page)) << page;
        EXPECT_FALSE(FileExists(Usr("share/man/man1/" + program + ".1"))) << program;
        // gzip -9n: deflate, no file name, no time, the slowest compression.
        std::string gz = ReadFile(page);
        ASSERT_GT(gz.size(), 10u);
        EXPECT_EQ(gz.substr(0, 3), "\x1f\x8b\x08") << program;
        EXPECT_EQ(gz[3] & 0x08, 0) << program << ": the file name is in the header";
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << program << ": a time is in the header";
        EXPECT_EQ(gz[8], '\x02') << program;
        RunResult text = Tool("gzip", {"-dc", page});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, ReadFile(KJV_BINARY_DIR "/man/" + program + ".1")) << program;
        EXPECT_TRUE(Contains(text.out, std::string("kjvdata ") + KJV_VERSION)) << program;
    }
}

TEST_F(Package, CopyrightInTheMachineReadableFormat) {
    std::string copyright = ReadFile(Usr("share/doc/kjvdata/copyright"));
    EXPECT_EQ(copyright, ReadFile(KJV_SOURCE_DIR "/packaging/copyright"));
    std::vector<std::string> paragraphs = Paragraphs(copyright);
    ASSERT_GE(paragraphs.size(), 4u);
    EXPECT_EQ(Field(paragraphs[0], "Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_EQ(Field(paragraphs[0], "Upstream-Name"), "kjvdata");

    // Every Files paragraph has its copyright and a licence, and every
    // licence named has its text in a paragraph of its own.
    std::map<std::string, std::string> licenseOf;  // Files -> License
    std::set<std::string> texts;
    for (size_t i = 1; i < paragraphs.size(); ++i) {
        const std::string& p = paragraphs[i];
        std::string files = Field(p, "Files"), license = Field(p, "License");
        EXPECT_FALSE(license.empty()) << p;
        for (const std::string& line : Split(p, '\n'))
            EXPECT_TRUE(line[0] != ' ' || line.size() > 1) << "a line of one blank in\n" << p;
        if (!files.empty()) {
            EXPECT_FALSE(Field(p, "Copyright").empty()) << p;
            licenseOf[files] = license;
        } else if (Split(p, '\n').size() > 1) {
            texts.insert(license);
        }
    }
    EXPECT_EQ(licenseOf["*"], "Expat");
    EXPECT_EQ(licenseOf["samples/kjv/* samples/topics/*"], "public-domain");
    EXPECT_EQ(licenseOf["kjvimport/versification/*"], "CC-BY-SA-4.0");
    for (const auto& [files, license] : licenseOf)
        if (license != "public-domain") {
            EXPECT_TRUE(texts.count(license)) << "no text of " << license;
        }
    EXPECT_TRUE(Contains(copyright, "Copenhagen Alliance")) << "the versification data's credit";
    EXPECT_TRUE(Contains(copyright, "Attribution-ShareAlike 4.0 International Public License"));

    // The project's licence as LICENSE states it, word for word.
    std::string license = ReadFile(KJV_SOURCE_DIR "/LICENSE");
    EXPECT_TRUE(Contains(license, "Copyright 2026 the kjvdata developers"));
    EXPECT_TRUE(Contains(Field(paragraphs[1], "Copyright"), "2026 the kjvdata developers"));
    std::string expat;  // the text of the Expat paragraph, its " ." lines empty
    for (const std::string& p : paragraphs)
        if (p.rfind("License: Expat\n", 0) == 0)
            for (const std::string& line : Split(p.substr(p.find('\n') + 1), '\n'))
                expat += line == " ." ? "\n" : line.substr(1) + "\n";
    size_t permission = license.find("Permission is hereby granted");
    ASSERT_NE(permission, std::string::npos);
    EXPECT_EQ(expat, license.substr(permission));
}

TEST_F(Package, TheSamplesBuildADatabase) {
    std::string share = Usr("share/kjvdata");
    std::map<std::string, std::string> books = testutil::Snapshot(share + "/kjv");
    EXPECT_EQ(books.size(), 67u);  // the 66 book files and the title file
    EXPECT_EQ(books.count("TITLE.TXT"), 1u);
    EXPECT_TRUE(books == testutil::Snapshot(SamplesDir() + "/kjv")) << "the book files differ from samples/kjv";
    EXPECT_EQ(ReadFile(share + "/topics/TOPICS.OUT"), ReadFile(SamplesDir() + "/topics/TOPICS.OUT"));
    EXPECT_EQ(ReadFile(share + "/README.md"), ReadFile(SamplesDir() + "/README.md"));
#ifdef KJV_HAS_KJVBUILD
    // As a user would: a copy of the books and the topic list, and the
    // package's kjvbuild run in it.
    TempDir dir;
    testutil::CopyFolder(share + "/kjv", dir.path());
    testutil::CopyFolder(share + "/topics", dir.path());
    RunResult build = testutil::Run(Usr("bin/kjvbuild"), dir.path(), "", Stdin::DevNull, {"-C", dir.path()});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    for (const char* file : testutil::kDataFiles) EXPECT_GT(FileSize(dir / file), 0) << file;
    EXPECT_EQ(FileSize(dir / "KJV.BOO"), 2112);
#ifdef KJV_HAS_KJVTOPICS
    // The package's kjvtopics finds the three slips of the bundled list.
    RunResult check = testutil::Run(Usr("bin/kjvtopics"), dir.path(), "", Stdin::DevNull, {"--check", dir.path()});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 3) << check.out;
#endif
#endif
}

}  // namespace
