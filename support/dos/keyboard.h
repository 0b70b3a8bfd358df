// The keyboard, read from standard input.
//
// On a terminal the keys are read without waiting and without echo (the
// terminal is put back as it was at exit and on SIGINT, SIGTERM or SIGHUP). A lone
// Esc is Esc; cursor and function keys, which a terminal sends as escape
// sequences, come back as the negative of their DOS scan codes (Up -72,
// Down -80, Left -75, Right -77, Home -71, End -79, PgUp -73, PgDn -81,
// Ins -82, Del -83, F1 to F10 -59 to -68).
//
// When standard input is not a terminal each key is one byte that is already
// waiting; byte 27 is Esc. At the end of input, or with no input at all, no
// key ever waits.
#pragma once

namespace keyboard {

constexpr int kEsc = 27;

// Take the key that is waiting, without waiting: its code, or 0 when none
// waits.
int Poll();

// Wait for a key and take it. When standard input is not a terminal, a zero
// byte and the byte after it are one key, as DOS gives a function or cursor
// key: the negative of the second byte (zero byte, 72 gives -72). At the end
// of input, or when a terminal hangs up, it gives 0 rather than waiting
// forever.
int WaitKey();

// Drop the keys that wait and look at standard input afresh (its end is no
// longer taken for granted); the terminal stays set up. For a program run
// more than once in one process.
void ResetInput();

}  // namespace keyboard
