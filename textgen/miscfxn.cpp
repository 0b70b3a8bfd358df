#include "miscfxn.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "ascii.h"
#include "dblword.h"
#include "dosdrive.h"
#include "dosfile.h"
#include "extrcttk.h"
#include "keyboard.h"
#include "pathsubs.h"

namespace {

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

int16_t Truth(bool value) { return value ? kTrue : kFalse; }

std::string TrimBlanks(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// Blanks that CenterText puts before a text: half of (width - length),
// rounded down, and none when the text does not fit.
size_t CenterBlanks(const std::string& text, int16_t width) {
    if (width < 0 || text.size() >= static_cast<size_t>(width)) return 0;
    return (static_cast<size_t>(width) - text.size()) / 2;
}

int16_t Hash(const std::string& text, int buckets) {
    float h = 0.0f;
    for (size_t i = text.size(); i-- > 0;) {
        // Doubling is exact, so one rounding per character: h * 2 + code.
        h = h * 2.0f + static_cast<float>(static_cast<unsigned char>(text[i]));
    }
    if (!std::isfinite(h)) return 1;
    // h is a whole number; its remainder by the bucket count is taken
    // exactly, so that the result always lies from 1 to the bucket count.
    double rest = std::fmod(static_cast<double>(h), static_cast<double>(buckets));
    return static_cast<int16_t>(rest + 1.0);
}

// Bits 7 to 0 of a byte as "1" and "0".
void AppendBits(std::string& out, unsigned value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) out += ((value >> bit) & 1U) != 0 ? '1' : '0';
}

// Drive number of a drive text: 0 (current) when empty or not a letter.
int16_t DriveNumber(const std::string& drive) {
    if (drive.empty()) return 0;
    char c = ascii::Upper(drive[0]);
    return (c >= 'A' && c <= 'Z') ? static_cast<int16_t>(c - 'A' + 1) : 0;
}

double DiskBytes(const std::string& drive, bool free) {
    int16_t d = DriveNumber(drive);
    if (DriveCount() < d) return 0.0;
    int64_t freeClusters = 0;
    int64_t totalClusters = 0;
    int32_t bytesPerSector = 0;
    int32_t sectorsPerCluster = -1;
    DosDiskFree(d, freeClusters, totalClusters, bytesPerSector, sectorsPerCluster);
    if (sectorsPerCluster == -1) return 0.0;
    double clusters = static_cast<double>(free ? freeClusters : totalClusters);
    return clusters * static_cast<double>(bytesPerSector) * static_cast<double>(sectorsPerCluster);
}

}  // namespace

std::string RightJustify(const std::string& text, int16_t width) {
    if (width < 1) return std::string();
    std::string padded = std::string(static_cast<size_t>(width), ' ') + text;
    return padded.substr(padded.size() - static_cast<size_t>(width));
}

std::string ForceExtension(const std::string& name, const std::string& extension) {
    std::string directory, fileName;
    SplitPath(name, directory, fileName);
    // Dots that open the file name (".PROFILE") are part of the base name:
    // the extension's dot is searched for behind them.
    size_t leadingDots = fileName.find_first_not_of('.');
    if (leadingDots == std::string::npos) leadingDots = fileName.size();
    std::string withDot = fileName + ".";
    std::string base = withDot.substr(0, withDot.find('.', leadingDots));
    std::string newName =
        (!extension.empty() && extension[0] == '.') ? base + extension : base + "." + extension;
    // The folder is the host's, whose names keep their case; the name made
    // here is a DOS name, in upper case.
    return JoinPath(directory, ascii::Upper(newName));
}

int16_t FileExists(const std::string& name) {
    // The find record is made at the first call and reused.
    static std::unique_ptr<std::string> findRecord;
    if (!findRecord) findRecord = std::make_unique<std::string>(45, ' ');
    int16_t status = -1;
    DosFindFile(1, name + '\0', 0, *findRecord, status);
    return Truth(status == 0);
}

std::string ZeroPad(int16_t number, int16_t width) {
    if (width < 1) return std::string();
    std::string digits = std::to_string(std::abs(static_cast<int32_t>(number)));
    std::string padded = std::string(static_cast<size_t>(width), '0') + digits;
    return padded.substr(padded.size() - static_cast<size_t>(width));
}

std::string LeftJustify(const std::string& text, int16_t width) {
    if (width < 1) return std::string();
    std::string padded = text.substr(0, static_cast<size_t>(width));
    padded.resize(static_cast<size_t>(width), ' ');
    return padded;
}

std::string CenterText(const std::string& text, int16_t width) {
    return std::string(CenterBlanks(text, width), ' ') + text;
}

int16_t CenterColumn(const std::string& text, int16_t width) {
    return static_cast<int16_t>(CenterBlanks(text, width) + 1);
}

int16_t Hash128(const std::string& text) { return Hash(text, 128); }

int16_t Hash500(const std::string& text) { return Hash(text, 500); }

std::string WordToBits(int16_t number) {
    std::string bits;
    AppendBits(bits, static_cast<uint16_t>(number), 16);
    return bits;
}

std::string TextToBits(const std::string& text) {
    std::string bits;
    bits.reserve(text.size() * 8);
    for (char c : text) AppendBits(bits, static_cast<unsigned char>(c), 8);
    return bits;
}

std::string Quote(const std::string& text) { return '"' + text + '"'; }

double DiskFreeBytes(const std::string& drive) { return DiskBytes(drive, true); }

double DiskTotalBytes(const std::string& drive) { return DiskBytes(drive, false); }

int16_t DriveCount() {
    int16_t count = 0;
    DosDriveCount(count);
    return count;
}

int16_t GetKey() { return static_cast<int16_t>(keyboard::WaitKey()); }

std::string FitText(const std::string& text, int16_t width) {
    std::string trimmed = TrimBlanks(text);
    if (width < 1) return std::string();
    auto w = static_cast<size_t>(width);
    if (trimmed.size() < w) return trimmed;
    if (width > 10) {
        size_t left = (w - 3) / 2 + 1;
        size_t right = w - left - 3;
        return text.substr(0, left) + "..." + text.substr(text.size() - right);
    }
    return text.substr(0, w);
}

int16_t IsBlank(const std::string& text) {
    return Truth(text.find_first_not_of(' ') == std::string::npos);
}

int16_t IsDigit(const std::string& text) {
    return Truth(std::string("0123456789").find(text) != std::string::npos);
}

std::string CutAtZero(const std::string& text) {
    // A text without a zero byte is no zero-terminated name: it gives the
    // empty text, as a text that starts with the zero byte does.
    size_t zero = text.find('\0');
    return zero == std::string::npos ? std::string() : text.substr(0, zero);
}

std::string ReadChars(int16_t handle, int16_t count) {
    if (count < 1) return std::string();
    std::string buffer(static_cast<size_t>(count), '\0');
    int16_t bytesRead = 0;
    DosErrorCode error = 0;
    DosReadString(handle, buffer, bytesRead, error);
    if (error != 0 || bytesRead < 1) return std::string();
    buffer.resize(static_cast<size_t>(bytesRead));
    return buffer;
}

int64_t FileLength(int16_t handle) {
    int16_t low = 0;
    int16_t high = 0;
    DosErrorCode error = 0;
    DosSeekEnd(handle, low, high, error);
    if (error != 0) return -1;
    // The two words are an unsigned 32-bit length: a file of 2 GiB or more
    // is not given as a negative number.
    return static_cast<int64_t>(static_cast<uint32_t>(MakeLong(low, high)));
}

std::string Token(std::string& text, const std::string& delimiter, int16_t number) {
    std::string result;
    ExtractToken(text, delimiter, number, result);
    return result;
}

std::string ProgramPath() {
    std::string buffer(64, ' ');
    DosProgramPath(buffer);
    size_t last = buffer.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : buffer.substr(0, last + 1);
}
