// REPLSTR: text replacement.
#pragma once

#include <string>

// Replace every occurrence of `search` in `text` by `replacement`, scanning
// from left to right and going on after each inserted replacement, which is
// never looked into again. An empty search text changes nothing.
void ReplaceAll(const std::string& search, const std::string& replacement, std::string& text);
