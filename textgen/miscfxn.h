// MISCFXN: string, number, keyboard and disk functions.
//
// Truth values are -1 (true) and 0 (false). ZeroPad, LeftJustify,
// RightJustify and FitText give the empty text for a width below 1.
#pragma once

#include <cstdint>
#include <string>

// The last `width` characters of `width` blanks followed by the text: a
// shorter text right-aligned, a longer one cut to its last characters. A
// width below 1 gives the empty text.
std::string RightJustify(const std::string& text, int16_t width);

// The full name with the base name of `name` and the extension `extension`,
// in upper case, in the directory of `name` (the current one for a bare
// name), which is kept as written: on this host a folder's name keeps its
// case. Dots at the start of the file name belong to the base name
// (".PROFILE").
std::string ForceExtension(const std::string& name, const std::string& extension);

// True (-1) when a directory search finds an ordinary file of that name (or,
// with "*" or "?", any ordinary file that matches); false (0) otherwise.
int16_t FileExists(const std::string& name);

// The decimal digits of the number without its sign, filled on the left
// with "0" to the width, or cut to their last `width` digits ("007", "234").
std::string ZeroPad(int16_t number, int16_t width);

// The text padded with blanks on the right, or cut, to exactly `width`
// characters.
std::string LeftJustify(const std::string& text, int16_t width);

// The text behind half of (width - its length) blanks, rounded down; nothing
// after it. A text as wide as the width or wider comes back unchanged (it is
// never cut).
std::string CenterText(const std::string& text, int16_t width);

// The column at which CenterText puts the text's first character: 1 when the
// text is as wide as the width or wider.
int16_t CenterColumn(const std::string& text, int16_t width);

// Bucket 1 to 128 (1 to 500) of a text: the bytes folded from the last to
// the first, h = h * 2 + byte, in single precision rounded at every step,
// then the remainder of h by the bucket count + 1. A text whose folding
// leaves the single-precision range (some texts of more than 120 bytes)
// gives 1.
int16_t Hash128(const std::string& text);
int16_t Hash500(const std::string& text);

// The 16 bits of the number as "1" and "0", bit 15 first.
std::string WordToBits(int16_t number);

// Eight "1" or "0" per byte of the text, in text order, each byte's bit 7
// first. Texts of any length are converted in full.
std::string TextToBits(const std::string& text);

// The text between two double quotes.
std::string Quote(const std::string& text);

// Free and total space in bytes of a drive named by its letter ("C", "C:";
// empty or not a letter: the current drive). 0 for a drive that does not
// exist. The figures are those of the file system of the current directory,
// in full (64-bit cluster counts).
double DiskFreeBytes(const std::string& drive);
double DiskTotalBytes(const std::string& drive);

// The number of drive letters.
int16_t DriveCount();

// Wait for a key: a plain key gives its code (1 to 255), a cursor or function
// key the negative of its DOS scan code. 0 at the end of input that is not a
// terminal.
int16_t GetKey();

// The text without its leading and trailing blanks when that is shorter than
// the width; otherwise the text cut to the width: above width 10 its first
// and last characters around "..." (width 20: 9, "...", 8), at width 10 or
// less its first `width` characters (none for a width below 1).
std::string FitText(const std::string& text, int16_t width);

// True when the text is empty or holds blanks only.
int16_t IsBlank(const std::string& text);

// True when the text occurs within "0123456789" ("7", "345", the empty
// text); false otherwise ("75").
int16_t IsDigit(const std::string& text);

// The part of the text before its first zero byte (empty when the text starts
// with one, and also when it holds no zero byte at all).
std::string CutAtZero(const std::string& text);

// Up to `count` bytes read from the handle's current position: fewer at the
// end of the file, the empty text when the read fails or count is below 1.
std::string ReadChars(int16_t handle, int16_t count);

// The length of the handle's file (the handle's position moves to its end),
// 0 to 4294967295; -1 when the handle is not open or the seek fails.
int64_t FileLength(int16_t handle);

// ExtractToken of the caller's text (which it changes as ExtractToken does).
std::string Token(std::string& text, const std::string& delimiter, int16_t number);

// The running program's full path name as a DOS name.
std::string ProgramPath();
