// The check for ELF shared objects (Linux).
#include "platform/SharedObjectCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

// The ELF class and machine this build loads.
#if defined(__x86_64__)
constexpr uint16_t thisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t thisMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t thisMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t thisMachine = EM_ARM;
#else
constexpr uint16_t thisMachine = EM_NONE;  // any: the loader decides
#endif

#if UINTPTR_MAX > 0xFFFFFFFFu
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char thisClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char thisClass = ELFCLASS32;
#endif

class File {
public:
    explicit File(const std::string& path) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int descriptor() const { return descriptor_; }
    // Exactly `size` bytes at `offset`, or false.
    bool read(uint64_t offset, void* into, size_t size) const {
        auto* bytes = static_cast<unsigned char*>(into);
        while (size > 0) {
            const ssize_t got = ::pread(descriptor_, bytes, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            bytes += got;
            offset += static_cast<uint64_t>(got);
            size -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int descriptor_;
};

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool within(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

std::string bytes(uint64_t count) { return std::to_string(count) + " bytes"; }

}  // namespace

std::string checkSharedObject(const std::string& path) {
    // A bare name is the loader's to search for, not a file here.
    if (path.find('/') == std::string::npos) return {};
    const File file(path);
    // No reason of ours for a file that cannot be opened: the loader's own
    // (its search and its message) stays the one given.
    if (file.descriptor() < 0) return {};
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0) return {};
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    const auto fileSize = static_cast<uint64_t>(status.st_size);

    Header header{};
    if (!file.read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return "not a shared object (no ELF header; " + bytes(fileSize) + ")";
    }
    if (header.e_ident[EI_CLASS] != thisClass) {
        return thisClass == ELFCLASS64 ? "a 32-bit ELF file, not a 64-bit one" : "a 64-bit ELF file, not a 32-bit one";
    }
    if (thisMachine != EM_NONE && header.e_machine != thisMachine) {
        return "an ELF file for another machine (" + std::to_string(header.e_machine) + ")";
    }
    if (header.e_type != ET_DYN) return "an ELF file that is not a shared object";
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0) {
        return "an ELF file without the program headers of a shared object";
    }
    const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!within(header.e_phoff, tableBytes, fileSize)) {
        return "the file is cut short: its program headers end at byte " +
               std::to_string(header.e_phoff + tableBytes) + ", the file has " + bytes(fileSize);
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!file.read(header.e_phoff, segments.data(), tableBytes)) return "the program headers cannot be read";
    for (const ProgramHeader& segment : segments) {
        // Every part of the file the loader maps or reads must be there.
        if (segment.p_filesz == 0) continue;
        if (!within(segment.p_offset, segment.p_filesz, fileSize)) {
            return "the file is cut short: a segment ends at byte " +
                   std::to_string(uint64_t{segment.p_offset} + segment.p_filesz) + ", the file has " + bytes(fileSize);
        }
    }
    // The section table is not mapped, but a cut inside it shows the file is
    // not whole either.
    if (header.e_shnum != 0 && header.e_shentsize == sizeof(SectionHeader) &&
        !within(header.e_shoff, uint64_t{header.e_shnum} * sizeof(SectionHeader), fileSize)) {
        return "the file is cut short: its section headers end at byte " +
               std::to_string(header.e_shoff + uint64_t{header.e_shnum} * sizeof(SectionHeader)) +
               ", the file has " + bytes(fileSize);
    }
    return {};
}

}  // namespace Platform
