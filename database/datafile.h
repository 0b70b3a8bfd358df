// A data file of a folder, opened read-only and mapped whole (or read whole
// where it cannot be mapped, or where the caller asks for a copy: a copy
// cannot be changed under its reader by a write to the file, a mapping can,
// and a mapped file cut short ends its reader with SIGBUS). The name is looked up as written, else without
// regard to ASCII case, as the programs find their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How a file's bytes are held: mapped, or read into memory.
enum class Load { Mapped, Copied };

class DataFile {
public:
    DataFile() = default;
    ~DataFile();
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Opens `name` in `folder` (a host path). Absent: present() is false and
    // error() empty. Present but unreadable (a folder, no permission, a read
    // that fails): present() is true and error() says why, with no bytes.
    static DataFile Open(const std::string& folder, const char* name, Load load = Load::Mapped);

    const char* name() const { return name_; }
    bool present() const { return present_; }
    const std::string& error() const { return error_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::string_view bytes() const { return {reinterpret_cast<const char*>(data_), size_}; }

    // The number of whole records of `recordSize` bytes, and the record at
    // `index` (below RecordCount) as a pointer to its first byte.
    size_t RecordCount(size_t recordSize) const { return size_ / recordSize; }
    const uint8_t* Record(size_t recordSize, size_t index) const { return data_ + recordSize * index; }

private:
    void Release();

    const char* name_ = "";
    bool present_ = false;
    std::string error_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;  // munmap'd on release
    std::string copy_;         // the bytes, where the file could not be mapped
};

// The host path of `name` in `folder`: the name as written, else the first
// entry in byte order that matches it without regard to ASCII case; empty
// when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name);
