/*
 * Reads .conf text into sections of key and value pairs and judges what they say. ParseConf walks
 * the text line by line, each key going to the section opened last; Text, CheckDataPath and KindOf
 * then work on what Get finds there. ParseConf does not judge module names or paths, so a caller
 * has to run ValidModuleName and CheckDataPath on a section before relying on it.
 */
#include "conf.h"

#include "ascii.h"
#include "shown.h"
#include "utf8.h"

namespace sword {

namespace {

bool IsAlnum(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string Latin1ToUtf8(std::string_view s) {
    std::string out;
    for (unsigned char ch : s) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else {
            // 0xE9 becomes C3 A9: the top two bits go into the lead byte, the low six into the one
            // after it.
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// A piece of a line for a message.
std::string Shown(std::string_view s) { return sword::Shown(s, 40); }

}  // namespace

std::string Conf::Get(std::string_view key) const {
    for (const auto& [k, v] : keys)
        if (k == key) return v;
    return std::string();
}

std::string Conf::Text(std::string_view key) const {
    std::string value = Get(key);
    // The value is judged as a whole: one ill-formed byte has all of it read as Latin-1.
    return utf8::IsValid(value) ? value : Latin1ToUtf8(value);
}

bool ParseConf(std::string_view text, const std::string& file, std::vector<Conf>& out, std::string& error) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    long number = 0;
    bool continued = false;  // the last value ended in a backslash
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before blanks, '#' and '[' are looked at, so a continuation line that begins with
        // one of them still belongs to the value. By the time `continued` is seen here a key has
        // been stored, so both back() calls below have an element.
        if (continued) {
            std::string& value = out.back().keys.back().second;
            std::string_view more = Trimmed(line);
            continued = !more.empty() && more.back() == '\\';
            if (continued) more.remove_suffix(1);
            value += '\n';
            value += more;
            continue;
        }
        std::string_view t = Trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // "[]" is refused by its length; "[ ]" passes with an empty name, which
            // ValidModuleName refuses.
            if (t.back() != ']' || t.size() < 3) {
                error = file + ":" + std::to_string(number) + ": a section name without its ']': '" + Shown(t) + "'";
                return false;
            }
            Conf conf;
            conf.file = file;
            conf.name = std::string(Trimmed(t.substr(1, t.size() - 2)));
            out.push_back(std::move(conf));
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            error = file + ":" + std::to_string(number) + ": neither a section, a key nor a comment: '" + Shown(t) + "'";
            return false;
        }
        if (out.empty()) {
            error = file + ":" + std::to_string(number) + ": a key before the first section ([Name])";
            return false;
        }
        std::string_view value = Trimmed(t.substr(eq + 1));
        // "About=One\" followed by the line "two" is stored as "One", a line feed and "two"; a
        // blank before the backslash is kept.
        continued = !value.empty() && value.back() == '\\';
        if (continued) value.remove_suffix(1);
        out.back().keys.emplace_back(std::string(Trimmed(t.substr(0, eq))), std::string(value));
    }
    return true;
}

bool ValidModuleName(std::string_view name) {
    if (name.empty() || name.size() > 64 || !IsAlnum(name[0])) return false;
    for (char ch : name)
        if (!IsAlnum(ch) && ch != '_' && ch != '-') return false;
    return true;
}

bool CheckDataPath(const Conf& conf, std::string& error) {
    std::string path = conf.Get("DataPath");
    auto refuse = [&](const char* why) {
        error = conf.file + ": the module " + conf.name + "'s DataPath '" + Shown(path) + "' " + why;
        return false;
    };
    if (path.empty()) return refuse("is missing");
    if (path[0] == '/' || path[0] == '\\') return refuse("is absolute: its files must lie inside the module");
    size_t start = 0;
    // Takes the path piece by piece between slashes of either kind. Pieces are compared whole, so
    // "a/../b" is refused and "a..b" is not. At the last piece `end` is size(), so `start` goes
    // past it and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return refuse("leads out of the module (\"..\"): its files must lie inside it");
        start = end + 1;
    }
    for (unsigned char ch : path)
        if (ch < 0x20) return refuse("holds a control character");
    return true;
}

Kind KindOf(const Conf& conf) {
    // Lowered first, as the names below are in lower case; without a ModDrv the result is Other.
    std::string drv = ascii::Lower(conf.Get("ModDrv"));
    for (const char* d : {"ztext", "ztext4", "rawtext", "rawtext4"})
        if (drv == d) return Kind::Text;
    for (const char* d : {"zcom", "zcom4", "rawcom", "rawcom4", "hrefcom", "rawfiles"})
        if (drv == d) return Kind::Commentary;
    for (const char* d : {"rawld", "rawld4", "zld"})
        if (drv == d) return Kind::Dictionary;
    if (drv == "rawgenbook") return Kind::GenBook;
    return Kind::Other;
}

}  // namespace sword
