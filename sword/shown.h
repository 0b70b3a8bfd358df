// A piece of a module's files or of a tool's output quoted in a message:
// its control bytes as \xNN, so that a message stays one line and nothing
// reaches the terminal as a command; cut after `limit` bytes ("...").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sword {

std::string Shown(std::string_view text, size_t limit);

}  // namespace sword
