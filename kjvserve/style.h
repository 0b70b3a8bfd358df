// The one stylesheet of the pages: a readable measure on any screen, dark
// and light by the browser's preference, a print style.
#pragma once

extern const char kStylesheet[];
