// The nesting of an XML input mended (recovering): an end tag that closes
// an element further up closes the ones left open inside it first, one that
// closes no open element is taken out; and the map from the places of the
// mended text, which the parser reports, back to the input's.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "sourceplace.h"

// A change of the text the parser reads: on `line`, the parser's columns
// from `column` on stand `shift` columns after the input's.
struct XmlEdit {
    long line;
    long column;
    long shift;
};

// A fault that mending read past, named when the parser reaches its place
// (`line`, `column` in the parser's text; `at` in the input).
struct XmlMend {
    long line;
    long column;
    SourcePlace at;
    std::string what;
};

// The bytes the parser reads, with the nesting of elements mended: tags are
// told apart as the parser tells them (comments, CDATA, processing
// instructions and declarations passed over; a '<' ends a start tag that
// has no '>'), the open elements kept on a stack of names.
class Mender {
public:
    // The text in `work` that can be decided appended to `out` and taken
    // off `work`; the start of a construct that the text so far does not
    // end stays, unless `last`. The changes made go to `edits`, the faults
    // mended to `mends`.
    void Mend(std::string& work, bool last, std::string& out, std::vector<XmlEdit>& edits, std::vector<XmlMend>& mends);

private:
    size_t Construct(std::string& work, size_t t, bool last);
    void Push(std::string_view name);
    std::string_view NameAt(size_t k) const;
    void PopTo(size_t k);
    void EndTag(std::string& work, size_t t, size_t end, std::string_view name);
    void Count(const std::string& work, size_t to);
    void Feed(const char* data, size_t size) { out_->append(data, size); }

    std::string* out_ = nullptr;             // where the text of Mend goes
    std::vector<XmlEdit>* edits_ = nullptr;  // ... and its edits and faults
    std::vector<XmlMend>* mends_ = nullptr;
    std::string names_;            // the open elements' names, one after another
    std::vector<uint32_t> starts_; // where each starts in names_
    size_t fed_ = 0;               // the text of `work` fed so far
    size_t counted_ = 0;           // ... and counted
    long line_ = 1, column_ = 1;   // the input's place at counted_
    long shiftLine_ = 0, shift_ = 0;  // the shift of the last edit, on its line
};

// The parser's places mapped back to the input's: the edits of mending that
// the parser has not passed yet, the shift of the last one it passed on its
// line, and the faults mended that it has not reached. The parser goes
// forwards, so each edit is passed once: the map takes time in proportion
// to the edits, however many one line holds.
class MendMap {
public:
    // The edits and faults of the next text the parser reads (taken).
    void Add(std::vector<XmlEdit>& edits, std::vector<XmlMend>& mends);
    // Nothing to map: the parser's places are the input's.
    bool Idle() const { return edits_.empty() && mends_.empty() && passedShift_ == 0; }
    // A fault mended at or before the parser's place `p`, taken: false when
    // there is none.
    bool Reached(SourcePlace p, XmlMend& mend);
    // ... or anywhere (the input has ended).
    bool Left(XmlMend& mend);
    // `p`, the parser's next place (the edits before it passed), as the
    // input's.
    SourcePlace Pass(SourcePlace p);
    // A place of the parser's as the input's, the edits passed as they are.
    SourcePlace Unmended(SourcePlace p) const;

private:
    std::deque<XmlEdit> edits_;
    long passedLine_ = 0, passedShift_ = 0;
    std::deque<XmlMend> mends_;
};
