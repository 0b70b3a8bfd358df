// One verse's text, from the pieces a reader hands over to its line in code
// page 437.
//
// The text is kept as the source gave it (valid UTF-8), in the pieces the
// reader handed over with the place of each, and the marks of the markup
// between them: white space that markup stands for, a note or title taken
// out (a break), a stretch in capitals. Once the verse is complete it is
// converted as a whole: normal form C, capitals and the blanks of markup
// over the whole text, so that the same text gives the same bytes however
// it was cut.
//
// Where white space collapses (OSIS, USFM), a blank stands between two
// characters where the source had white space, and where a break was,
// unless the break follows an opening bracket or quotation mark or comes
// before punctuation that closes; elsewhere (VPL, CSV, JSON) each blank of
// the source stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chars.h"
#include "sourceplace.h"

// The longest text a verse line of a book file can hold: textgen's verse
// line, the number's three columns, a blank and the text, is at most 32767
// bytes.
constexpr size_t kMaxVerseText = 32767 - 4;

// The place of byte `at` of a text that starts at `where`: its lines and
// characters counted up to it.
SourcePlace PlaceIn(std::string_view text, size_t at, SourcePlace where);

class VerseText {
public:
    // `lossy`: letters the code page lacks written as their base letters
    // (chars::Convert).
    explicit VerseText(bool lossy) : lossy_(lossy) {}

    // Collapse white space, or keep each blank as it stands.
    void SetCollapse(bool collapse) { collapse_ = collapse; }

    // A verse opens at `where`: the text of the one before is gone.
    void Start(SourcePlace where);
    // A piece of the verse's text (valid UTF-8) at `where`; `upper`: in
    // capitals (a divine name), a closing 's left as it is.
    void Add(std::string_view utf8, SourcePlace where, bool upper);
    // White space that markup stands for.
    void Space() { marks_.push_back({raw_.size(), Mark::Space}); }
    // A note or title was removed here: the words either side stay apart.
    void Break() { marks_.push_back({raw_.size(), Mark::Break}); }

    // The bytes of source text given so far.
    size_t Size() const { return raw_.size(); }

    // The characters of a line the code page lacks: how many, the first
    // and the byte of the source text where it stands (PlaceOf).
    struct Unwritables {
        long count = 0;
        char32_t first = 0;
        size_t at = 0;
    };

    // The verse's line in code page 437 (valid until the next Start or
    // Line), blanks at its end where white space does not collapse, and the
    // characters the code page lacks in `unwritable` (not written).
    // `counting`: the run fails already for such characters, and only they
    // are looked for: the line comes back empty (unless the text could be
    // too long for a verse line, which is to be said).
    std::string_view Line(bool counting, Unwritables& unwritable);

    // The place in the source of byte `at` of the verse's source text.
    SourcePlace PlaceOf(size_t at) const;

    // What the conversions of the run did.
    const chars::Tally& Tally() const { return tally_; }

private:
    bool Plain() const;
    std::string_view PlainText() const;
    void Convert();
    void CopyAscii(size_t at, size_t stop);
    void Emit(char32_t c, size_t at, bool upper);
    void BlankBefore(char32_t next);

    bool lossy_;
    bool collapse_ = true;
    SourcePlace verseAt_;
    // The source text, where each piece of it starts in the source, and the
    // marks between its pieces.
    std::string raw_;
    struct Piece {
        size_t at;
        SourcePlace where;
    };
    std::vector<Piece> pieces_;
    enum class Mark : uint8_t { Space, Break, Upper, Lower };
    struct MarkAt {
        size_t at;
        Mark mark;
    };
    std::vector<MarkAt> marks_;
    bool upper_ = false;  // the last piece was in capitals
    // While the text is converted: only the unwritable characters looked
    // for, the blank pending, the last character written, the line.
    bool counting_ = false;
    enum class Gap { None, Space, Break } gap_ = Gap::None;
    char32_t last_ = 0;
    std::string out_;
    Unwritables* unwritable_ = nullptr;
    chars::Tally tally_;
};
