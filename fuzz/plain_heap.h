#pragma once
// Memory from the C library's allocator underneath the address sanitizer, for
// what the sanitizer cannot or need not watch: SQLite's own blocks (SQLite is
// not instrumented, so they were never checked) and the bytes of the files the
// fuzz targets keep in memory. Through the sanitizer's heap every one of those
// allocations cost its bookkeeping, its quarantine and fresh pages; the
// program's own memory stays checked.

#include <cstddef>
#include <new>

namespace harnwick::fuzzing {

void* plain_malloc(std::size_t size);
void plain_free(void* block);

template <class T>
struct PlainAllocator {
    using value_type = T;
    PlainAllocator() = default;
    template <class U>
    PlainAllocator(const PlainAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* block = plain_malloc(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { plain_free(block); }
    friend bool operator==(const PlainAllocator&, const PlainAllocator&) { return true; }
};

// Before SQLite is first used.
void give_sqlite_the_plain_heap();

}  // namespace harnwick::fuzzing
