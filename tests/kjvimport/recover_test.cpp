// kjvimport's XML recovery and the input's encoding: an end tag that closes
// no open element is ignored and the verse keeps its text (OSIS, Zefania,
// USFX), the fault named with its verse; an element left open is closed by
// the end tag of one further up; a byte that does not fit the declared
// encoding ends the import naming its place, recovering or not; libxml2's
// own messages never reach the terminal; a range of verses that runs
// backwards says so in each reader that reads ranges.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importtest.h"
#include "testutil.h"

using importtest::BookLines;
using importtest::Import;
using importtest::ImportText;
using importtest::kFixtures;
using importtest::Line;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Genesis 1 as OSIS, Zefania and USFX around `verses`.
std::string Osis(const std::string& verses, const std::string& encoding = "UTF-8") {
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<osis><osisText><div type=\"book\" osisID=\"Gen\"><chapter osisID=\"Gen.1\">\n" + verses +
           "\n</chapter></div>\n<div type=\"book\" osisID=\"Exod\"><chapter osisID=\"Exod.1\">"
           "<verse osisID=\"Exod.1.1\">Later book.</verse></chapter></div></osisText></osis>\n";
}

std::string Zefania(const std::string& verses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XMLBIBLE biblename=\"A Bible\">\n"
           "<BIBLEBOOK bnumber=\"1\" bname=\"Genesis\">\n<CHAPTER cnumber=\"1\">\n" +
           verses + "\n</CHAPTER>\n</BIBLEBOOK>\n</XMLBIBLE>\n";
}

std::string Usfx(const std::string& verses) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<usfx>\n<book id=\"GEN\"><h>Genesis</h>\n<c id=\"1\"/>\n" +
           verses + "\n</book>\n</usfx>\n";
}

struct Stray {
    const char* what;
    const char* name;  // the file's name
    std::string xml;
    std::vector<std::string> genesis;
    std::string note;  // a note it prints (after "kjvimport: note: NAME:")
};

}  // namespace

// The 27 verses of Debian's KJV module (mod2osis engKJV2006eb) that hold a
// stray </divineName>, in two of them: each verse whole, as the bundled
// sample has it, the leftover "\nd " dropped, the faults named with their
// verses; read strictly the first fault stops the import.
TEST(KjvimportRecover, TheKjvModulesStrayEndTagsKeepTheVerses) {
    TempDir dir;
    std::string file = kFixtures + "/kjv-exodus-stray.osis.xml";
    RunResult r = Import(dir.path(), {"--recover", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = BookLines(dir, "EXO");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], Line("EXO", "6:3",
                             "And I appeared unto Abraham, unto Isaac, and unto Jacob, by the name of God Almighty, but "
                             "by my name JEHOVAH was I not known to them."));
    EXPECT_EQ(lines[3], Line("EXO", "6:4",
                             "And I have also established my covenant with them, to give them the land of Canaan, the "
                             "land of their pilgrimage, wherein they were strangers."));
    EXPECT_EQ(lines[4], Line("EXO", "17:15", "And Moses built an altar, and called the name of it Jehovah-nissi:"));
    EXPECT_EQ(lines[5], Line("EXO", "17:16",
                             "For he said, Because the LORD hath sworn that the LORD will have war with Amalek from "
                             "generation to generation."));
    for (int k = 0; k < 6; ++k) {
        // The same verses as the sample's, line for line.
        SCOPED_TRACE(k);
        std::string sample = ReadFile(testutil::SamplesDir() + "/kjv/EXO.TXT");
        std::string head = lines[static_cast<size_t>(k)].substr(0, lines[static_cast<size_t>(k)].find(' ', 5) + 2);
        size_t at = sample.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        std::string verse;
        for (size_t end = sample.find("\r\n", at); ; end = sample.find("\r\n", at)) {
            std::string piece = sample.substr(at, end - at);
            verse += verse.empty() ? piece : piece.substr(1);
            at = end + 2;
            if (sample[at] != ' ') break;
            verse += ' ';
        }
        while (verse.back() == ' ') verse.pop_back();
        EXPECT_EQ(lines[static_cast<size_t>(k)], verse);
    }
    EXPECT_NE(r.err.find("kjvimport: note: " + file +
                         ":24:451: <divineName> not closed before </note>: closed there (Exodus 6:2)\n"
                         "kjvimport: note: " + file +
                         ":26:404: the end tag </divineName> closes no open element: ignored (Exodus 6:3)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kjvimport: note: 4 faults of the XML read past (--recover), 4 in verses\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kjvimport: note: " + file +
                         ": 2 leftovers of USFM markers (such as \\nd) dropped from the text of Exodus 6:3, "
                         "Exodus 17:16\n"),
              std::string::npos)
        << r.err;

    TempDir strict;
    r = Import(strict.path(), {file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvimport: " + file +
                         ":24:458: malformed XML: Opening and ending tag mismatch: divineName line 24 and note "
                         "(--recover reads past such faults)\nkjvimport: the 66 book files are unchanged.\n");
}

// A stray end tag in each XML format: the text after it stays in its verse,
// the verses and books after it are all read; an end tag of an element
// further up closes the ones left open inside it, never those above it.
TEST(KjvimportRecover, AStrayEndTagIsIgnoredInEachFormat) {
    const Stray kStrays[] = {
        {"OSIS: an end tag of no open element", "a.osis.xml",
         Osis("<verse osisID=\"Gen.1.1\">by my name \\nd <w>JEHOVAH</w></divineName> was I not known</verse>\n"
              "<verse osisID=\"Gen.1.2\">Two.</verse>"),
         {Line("GEN", "1:1", "by my name JEHOVAH was I not known"), Line("GEN", "1:2", "Two.")},
         "3:54: the end tag </divineName> closes no open element: ignored (Genesis 1:1)"},
        {"OSIS: stray end tags of the verse's parents", "a.osis.xml",
         Osis("<verse osisID=\"Gen.1.1\">One</q></p> two</verse></div2>\n<verse osisID=\"Gen.1.2\">Two.</verse>"),
         {Line("GEN", "1:1", "One two"), Line("GEN", "1:2", "Two.")},
         "3:28: the end tag </q> closes no open element: ignored (Genesis 1:1)"},
        {"OSIS: an element left open in a note", "a.osis.xml",
         Osis("<verse osisID=\"Gen.1.1\">One<note>the <divineName>LORD: or</note> two</verse>\n"
              "<verse osisID=\"Gen.1.2\">Two.</verse>"),
         {Line("GEN", "1:1", "One two"), Line("GEN", "1:2", "Two.")},
         "3:58: <divineName> not closed before </note>: closed there (Genesis 1:1)"},
        {"OSIS: the stray tag over two lines, a fault after it on its line", "a.osis.xml",
         Osis("<verse osisID=\"Gen.1.1\">One</w\n></l> two</verse><verse osisID=\"Gen.1.2\">\xC3\x81</verse>"),
         {}, ""},
        {"Zefania", "a.xml",
         Zefania("<VERS vnumber=\"1\">by my name <STYLE fs=\"divineName\">Jehovah</STYLE></gr> was I</VERS>\n"
                 "<VERS vnumber=\"2\">Two.</VERS>"),
         {Line("GEN", "1:1", "by my name JEHOVAH was I"), Line("GEN", "1:2", "Two.")},
         "5:68: the end tag </gr> closes no open element: ignored (Genesis 1:1)"},
        {"USFX", "a.xml",
         Usfx("<p><v id=\"1\"/>by my name <nd>Jehovah</nd></w> was I<ve/></p>\n<p><v id=\"2\"/>Two.<ve/></p>"),
         {Line("GEN", "1:1", "by my name JEHOVAH was I", true), Line("GEN", "1:2", "Two.", true)},
         "5:42: the end tag </w> closes no open element: ignored (Genesis 1:1)"},
    };
    for (const Stray& s : kStrays) {
        SCOPED_TRACE(s.what);
        TempDir dir;
        RunResult r = ImportText(dir, s.name, s.xml, {"--recover"});
        if (s.genesis.empty()) {
            // Lines and columns stay the input's past the mended tag.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("kjvimport: ") + s.name +
                                 ":4:42: U+00C1 LATIN CAPITAL LETTER A WITH ACUTE in Genesis 1:2 is not in code page "
                                 "437 (--lossy writes letters as their base letters)\n"
                                 "kjvimport: the 66 book files are unchanged.\n");
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(BookLines(dir, "GEN"), s.genesis);
        if (std::string(s.name) == "a.osis.xml") {
            EXPECT_EQ(BookLines(dir, "EXO").size(), 1u);
        }
        EXPECT_NE(r.err.find(std::string("kjvimport: note: ") + s.name + ":" + s.note + "\n"), std::string::npos)
            << r.err;
        TempDir strict;
        r = ImportText(strict, s.name, s.xml);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("(--recover reads past such faults)\n"), std::string::npos) << r.err;
    }
}

// A byte that the declared encoding does not hold: one line with its place
// and the byte, status 1 and nothing written, recovering or not (reading on
// would drop or change the rest); a known encoding is converted, an unknown
// one named; nothing of libxml2's own reaches standard error.
TEST(KjvimportRecover, AByteOfAnotherEncodingEndsTheImport) {
    std::string verses = "<verse osisID=\"Gen.1.1\">One.</verse>\n<verse osisID=\"Gen.1.2\">caf\xC3\xA9 two</verse>";
    struct Case {
        const char* what;
        std::string xml;
        std::string error;  // after "kjvimport: a.xml:"; "" when it is read
    } cases[] = {
        {"US-ASCII and UTF-8", Osis(verses, "US-ASCII"),
         "4:28: the byte 0xC3 does not fit the encoding US-ASCII that the file declares"},
        {"windows-1252 and a byte it lacks", Osis("<verse osisID=\"Gen.1.1\">x\x81</verse>", "windows-1252"),
         "3:26: the byte 0x81 does not fit the encoding windows-1252 that the file declares"},
        {"an encoding no one knows", Osis(verses, "ISO-8859-99"),
         "1:31: the encoding 'ISO-8859-99' that the XML declaration names is not one this system converts"},
        {"UTF-8 and a byte of Latin-1", Osis("<verse osisID=\"Gen.1.1\">caf\xE9</verse><verse osisID=\"Gen.1.2\">"
                                             "<note>caf\xE9</note>caf\xC3\xA9</verse>"),
         "3:28: the input is not UTF-8 (byte 0xE9)"},
        {"Latin-1 converted", Osis("<verse osisID=\"Gen.1.1\">caf\xE9</verse>", "ISO-8859-1"), ""},
    };
    for (const Case& k : cases) {
        for (bool recover : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (recover ? ", --recover" : ""));
            TempDir dir;
            WriteFile(dir / "GEN.TXT", "earlier");
            RunResult r = ImportText(dir, "a.xml", k.xml, recover ? std::vector<std::string>{"--recover"}
                                                                  : std::vector<std::string>{});
            if (k.error.empty()) {
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "caf\x82")});
                continue;
            }
            std::string suffix = recover && k.error.find("byte") != std::string::npos
                                     ? " (recovery cannot read past a byte of another encoding)"
                                     : "";
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "kjvimport: a.xml:" + k.error + suffix + "\nkjvimport: the 66 book files are unchanged.\n");
            EXPECT_EQ(ReadFile(dir / "GEN.TXT"), "earlier");
        }
    }
}

// UTF-16 with its byte-order mark is converted as a whole.
TEST(KjvimportRecover, Utf16IsRead) {
    std::string utf8 = Osis("<verse osisID=\"Gen.1.1\">caf\xC3\xA9</verse>", "UTF-16");
    std::string utf16 = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) {  // é, the one letter beyond ASCII
            utf16 += '\xE9';
            ++i;
        } else {
            utf16 += static_cast<char>(c);
        }
        utf16 += '\0';
    }
    // Told or found from its root through the byte-order mark.
    for (std::vector<std::string> options : {std::vector<std::string>{"--from", "osis"}, std::vector<std::string>{}}) {
        TempDir dir;
        RunResult r = ImportText(dir, "a.xml", utf16, options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "caf\x82")});
    }
}

// A document cut short: its end cannot be read past, recovering or not.
TEST(KjvimportRecover, ADocumentCutShortEndsTheImport) {
    std::string xml = Osis("<verse osisID=\"Gen.1.1\">One.</verse>\n<verse osisID=\"Gen.1.2\">Two");
    xml = xml.substr(0, xml.find("Two") + 3);
    for (bool recover : {false, true}) {
        SCOPED_TRACE(recover);
        TempDir dir;
        RunResult r = ImportText(dir, "a.xml", xml, recover ? std::vector<std::string>{"--recover"}
                                                            : std::vector<std::string>{});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("kjvimport: a.xml:4:", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
}

// A range of verses that runs backwards says so in each reader of ranges.
TEST(KjvimportRecover, ARangeThatRunsBackwardsSaysSo) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"a.usfm", "\\id GEN\n\\c 1\n\\v 3-1 Text.\n", "3:4: the verse range '3-1' runs backwards"},
        {"a.osis.xml", Osis("<verse osisID=\"Gen.1.3 Gen.1.2\">Text.</verse>"),
         "3:1: the verse references 'Gen.1.3' ... 'Gen.1.2' run backwards"},
        {"a.xml", Usfx("<v id=\"3-1\"/>Text.<ve/>"), "5:1: the verse range '3-1' runs backwards"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        RunResult r = ImportText(dir, k.name, k.text);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("kjvimport: ") + k.name + ":" + k.error +
                             "\nkjvimport: the 66 book files are unchanged.\n");
    }
}

// The leftover of a USFM marker ("\nd ") is dropped wherever the parser
// cuts the text into pieces (it hands text over in pieces of some hundred
// bytes); a backslash that starts no marker stays.
TEST(KjvimportRecover, LeftoverMarkersAreDroppedWhereverTheTextIsCut) {
    for (size_t pad = 290; pad <= 305; ++pad) {
        SCOPED_TRACE(pad);
        std::string words(pad, 'a');
        for (size_t i = 3; i < pad; i += 4) words[i] = ' ';
        TempDir dir;
        RunResult r = ImportText(dir, "a.xml", Osis("<verse osisID=\"Gen.1.1\">" + words + " \\nd JEHOVAH \\ was</verse>"));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = BookLines(dir, "GEN");
        ASSERT_EQ(lines.size(), 1u);
        std::string text = lines[0].substr(lines[0].find(' ', 5) + 2);
        while (!text.empty() && text.front() == 'a') text.erase(0, text.find_first_not_of("a "));
        EXPECT_EQ(text, "JEHOVAH \\ was");
        EXPECT_NE(r.err.find("1 leftover of a USFM marker (such as \\nd) dropped from the text of Genesis 1:1\n"),
                  std::string::npos)
            << r.err;
    }
}

// From standard input (read and mended in the parser's own thread) as from
// a file.
TEST(KjvimportRecover, StandardInputIsMendedAsAFileIs) {
    std::string xml = ReadFile(kFixtures + "/kjv-exodus-stray.osis.xml");
    TempDir fromFile, fromInput;
    RunResult f = ImportText(fromFile, "kjv.xml", xml, {"--recover"});
    ASSERT_EQ(f.status, 0) << f.err;
    RunResult i = Import(fromInput.path(), {"--recover", "-"}, xml);
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(BookLines(fromInput, "EXO"), BookLines(fromFile, "EXO"));
    std::string err = f.err;
    for (size_t at = err.find("kjv.xml"); at != std::string::npos; at = err.find("kjv.xml", at))
        err.replace(at, 7, "standard input");
    EXPECT_EQ(i.err, err);
}
