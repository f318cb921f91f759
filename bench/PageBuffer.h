// Memory for frames and copies, aligned to a page as a producer's buffers
// are. Copies between buffers whose addresses differ by a small amount modulo
// 4096 can run several times slower (loads falsely wait for stores to the
// same page offset), which would measure the heap instead of the copy.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Bench {

class PageBuffer {
public:
    static constexpr size_t pageBytes = 4096;

    explicit PageBuffer(size_t size, unsigned char fill = 0)
        : size_(size), data_(static_cast<unsigned char*>(std::aligned_alloc(pageBytes, wholePages(size)))) {
        if (data_ == nullptr) throw std::bad_alloc();
        // Touched once, so no measurement pays for the first page faults.
        std::memset(data_, fill, size);
    }
    ~PageBuffer() { std::free(data_); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    static size_t wholePages(size_t size) { return size == 0 ? pageBytes : (size + pageBytes - 1) / pageBytes * pageBytes; }

    size_t size_;
    unsigned char* data_;
};

}  // namespace Bench
