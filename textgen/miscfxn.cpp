#include "miscfxn.h"

#include <memory>

#include "dosfile.h"
#include "pathsubs.h"

std::string RightJustify(const std::string& text, int16_t width) {
    if (width < 1) return std::string();
    std::string padded = std::string(static_cast<size_t>(width), ' ') + text;
    return padded.substr(padded.size() - static_cast<size_t>(width));
}

std::string ForceExtension(const std::string& name, const std::string& extension) {
    size_t leadingDots = name.find_first_not_of('.');
    if (leadingDots == std::string::npos) leadingDots = name.size();
    std::string directory, fileName;
    SplitPath(name, directory, fileName);
    std::string withDot = fileName + ".";
    // The search starts behind the leading dots; when that lies beyond the
    // file name, nothing of the file name is dropped.
    size_t dot = leadingDots < withDot.size() ? withDot.find('.', leadingDots) : std::string::npos;
    std::string base = dot == std::string::npos ? fileName : withDot.substr(0, dot);
    std::string newName =
        (!extension.empty() && extension[0] == '.') ? base + extension : base + "." + extension;
    std::string full = JoinPath(directory, newName);
    for (char& c : full) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return full;
}

int16_t FileExists(const std::string& name) {
    // The find record is made at the first call and reused.
    static std::unique_ptr<std::string> findRecord;
    if (!findRecord) findRecord = std::make_unique<std::string>(45, ' ');
    int16_t status = -1;
    DosFindFile(1, name + '\0', 0, *findRecord, status);
    return status == 0 ? -1 : 0;
}
