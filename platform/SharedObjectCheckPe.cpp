// The check for PE DLLs (Windows). The fields are read from the bytes
// themselves (little-endian, as PE always is).
#include "platform/SharedObjectCheck.h"

#include <cstdint>
#include <vector>

#include "platform/WindowsHeaders.h"

namespace Platform {

namespace {

// The machine this build loads: x86-64 or x86.
#if defined(_M_X64) || defined(__x86_64__)
constexpr uint16_t thisMachine = 0x8664;
constexpr uint16_t thisOptionalMagic = 0x20b;  // PE32+
#else
constexpr uint16_t thisMachine = 0x14c;
constexpr uint16_t thisOptionalMagic = 0x10b;  // PE32
#endif
constexpr uint16_t dllCharacteristic = 0x2000;
constexpr size_t fileHeaderBytes = 20;
constexpr size_t sectionHeaderBytes = 40;

uint32_t little(const std::vector<unsigned char>& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

bool within(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

std::string cutShort(const char* what, uint64_t end, uint64_t fileSize) {
    return std::string("the file is cut short: ") + what + " ends at byte " + std::to_string(end) + ", the file has " +
           std::to_string(fileSize) + " bytes";
}

// The file, open for reading through the system's own calls: the library's
// code takes nothing of the C++ run-time's streams, which would tie it to one
// threads model.
class File {
public:
    explicit File(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~File() {
        if (open()) CloseHandle(handle_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The file's size, or -1.
    int64_t size() const {
        LARGE_INTEGER size;
        return GetFileSizeEx(handle_, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
    }
    // Exactly `size` bytes at `offset`, or false.
    bool read(uint64_t offset, unsigned char* into, size_t size) const {
        while (size > 0) {
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
            DWORD got = 0;
            if (!ReadFile(handle_, into, chunk, &got, &at) || got == 0) return false;
            into += got;
            offset += got;
            size -= got;
        }
        return true;
    }

private:
    HANDLE handle_;
};

}  // namespace

std::string checkSharedObject(const std::string& path) {
    // A bare name is the loader's to search for, not a file here.
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) return {};
    const File file(path);
    // No reason of ours for a file that cannot be opened: the loader's own
    // message stays the one given.
    if (!file.open()) return {};
    const int64_t end = file.size();
    if (end < 0) return {};
    const auto fileSize = static_cast<uint64_t>(end);
    // Reads [offset, offset + size) whole, or gives an empty vector.
    auto read = [&](uint64_t offset, size_t size) {
        std::vector<unsigned char> bytes(size);
        if (!within(offset, size, fileSize)) return std::vector<unsigned char>();
        if (!file.read(offset, bytes.data(), size)) bytes.clear();
        return bytes;
    };

    const auto dos = read(0, 64);
    if (dos.empty() || dos[0] != 'M' || dos[1] != 'Z') {
        return "not a DLL (no MZ header; " + std::to_string(fileSize) + " bytes)";
    }
    const uint32_t peOffset = little(dos, 0x3c, 4);
    const auto pe = read(peOffset, 4 + fileHeaderBytes);
    if (pe.empty()) return cutShort("its PE header", uint64_t{peOffset} + 4 + fileHeaderBytes, fileSize);
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return "not a DLL (no PE signature)";
    const uint16_t machine = static_cast<uint16_t>(little(pe, 4, 2));
    const uint16_t sections = static_cast<uint16_t>(little(pe, 6, 2));
    const uint16_t optionalBytes = static_cast<uint16_t>(little(pe, 20, 2));
    const uint16_t characteristics = static_cast<uint16_t>(little(pe, 22, 2));
    if (machine != thisMachine) return "a PE file for another machine (0x" + std::to_string(machine) + ")";
    if ((characteristics & dllCharacteristic) == 0) return "a PE file that is not a DLL";
    const uint64_t optionalAt = uint64_t{peOffset} + 4 + fileHeaderBytes;
    if (optionalBytes < 64) return "a PE file without the optional header of a DLL";
    const auto optional = read(optionalAt, optionalBytes);
    if (optional.empty()) return cutShort("its optional header", optionalAt + optionalBytes, fileSize);
    if (little(optional, 0, 2) != thisOptionalMagic) return "a PE file of the other word size";
    const uint32_t headersBytes = little(optional, 60, 4);
    if (!within(0, headersBytes, fileSize)) return cutShort("its headers", headersBytes, fileSize);
    const uint64_t tableAt = optionalAt + optionalBytes;
    const auto table = read(tableAt, size_t{sections} * sectionHeaderBytes);
    if (sections != 0 && table.empty()) {
        return cutShort("its section table", tableAt + uint64_t{sections} * sectionHeaderBytes, fileSize);
    }
    for (size_t i = 0; i < sections; ++i) {
        // The loader copies each section's raw data from the file.
        const uint32_t rawBytes = little(table, i * sectionHeaderBytes + 16, 4);
        const uint32_t rawAt = little(table, i * sectionHeaderBytes + 20, 4);
        if (rawBytes != 0 && !within(rawAt, rawBytes, fileSize)) {
            return cutShort("a section", uint64_t{rawAt} + rawBytes, fileSize);
        }
    }
    // A DLL that keeps its COFF symbols (as MinGW's do unless stripped) ends
    // with them and their string table: a cut there is a cut too.
    const uint32_t symbolsAt = little(pe, 12, 4);
    const uint32_t symbols = little(pe, 16, 4);
    if (symbolsAt != 0) {
        const uint64_t stringsAt = uint64_t{symbolsAt} + uint64_t{symbols} * 18;
        const auto stringsSize = read(stringsAt, 4);
        if (stringsSize.empty()) return cutShort("its symbol table", stringsAt + 4, fileSize);
        const uint32_t stringBytes = little(stringsSize, 0, 4);
        if (!within(stringsAt, stringBytes, fileSize)) return cutShort("its string table", stringsAt + stringBytes, fileSize);
    }
    return {};
}

}  // namespace Platform
