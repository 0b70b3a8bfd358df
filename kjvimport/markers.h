// The USFM markers as the XML forms of USFM name them (USX styles): which
// paragraphs are headings, titles or the book's header (dropped), which
// start a paragraph of the text, which character spans hold no text of the
// verse; and a verse's number or range.
#pragma once

#include <initializer_list>
#include <string_view>

namespace markers {

// Whether `marker` is one of `names`.
bool OneOf(std::string_view marker, std::initializer_list<const char*> names);

// The marker without a trailing level digit ("q2" -> "q"), nor the "+" of
// a nested character style ("+nd" -> "nd").
std::string_view Base(std::string_view marker);

// A paragraph of headings, titles, the book's header or introductions
// (h, toc, mt, ms, mr, s, r, d, sp, ide, ip, is, ...).
bool DroppedParagraph(std::string_view marker);

// A paragraph that starts a paragraph of the text (p, pi, pc, po, pmo).
bool StartsParagraph(std::string_view marker);

// A character span whose words are no text of the verse: a note's, a
// figure's, an alternative or published number (f, x, fig, va, vp, ca ...).
bool DroppedSpan(std::string_view marker);

// "12" or "12-14": the first and last verse; false for anything else.
bool VerseNumbers(std::string_view text, long& first, long& last);

}  // namespace markers
