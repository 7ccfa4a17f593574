/*
 * Gives SQLite an allocator on the C library's own malloc, realloc and free, outside the
 * sanitizer's heap. Each SQLite block has an 8-byte header holding its requested size, so
 * heap_size can answer. plain_malloc and plain_free call the same functions without a header for
 * PlainAllocator, so a block from one family must not be freed through the other.
 */
#include "fuzz/plain_heap.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The C library's allocator under its own names, which the sanitizer leaves
// alone.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
extern "C" void __libc_free(void* block);

namespace harnwick::fuzzing {

namespace {

// Each block carries its size in front, as SQLite asks for it back.
constexpr std::size_t k_header = sizeof(std::uint64_t);

// Example: heap_malloc(100) asks for 108 bytes, writes 100 into the first 8 and returns the
// address 8 bytes in; a failed allocation passes null through.
void* with_size(void* base, int size) {
    if (base == nullptr) return nullptr;
    *static_cast<std::uint64_t*>(base) = static_cast<std::uint64_t>(size);
    return static_cast<char*>(base) + k_header;
}

void* base_of(void* block) { return static_cast<char*>(block) - k_header; }

void* heap_malloc(int size) {
    return with_size(__libc_malloc(static_cast<std::size_t>(size) + k_header), size);
}

void heap_free(void* block) {
    if (block != nullptr) __libc_free(base_of(block));
}

// A null block behaves as malloc; after a move the header is written again with the new size.
void* heap_realloc(void* block, int size) {
    if (block == nullptr) return heap_malloc(size);
    return with_size(__libc_realloc(base_of(block), static_cast<std::size_t>(size) + k_header),
                     size);
}

int heap_size(void* block) {
    return block == nullptr ? 0 : static_cast<int>(*static_cast<std::uint64_t*>(base_of(block)));
}

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
int heap_roundup(int size) { return (size + 7) & ~7; }
int heap_init(void*) { return SQLITE_OK; }
void heap_shutdown(void*) {}

}  // namespace

void* plain_malloc(std::size_t size) { return __libc_malloc(size); }
void plain_free(void* block) { __libc_free(block); }

void give_sqlite_the_plain_heap() {
    static const sqlite3_mem_methods methods = {heap_malloc,  heap_free, heap_realloc,  heap_size,
                                                heap_roundup, heap_init, heap_shutdown, nullptr};
    // SQLite refuses this setting once it has been initialised, and the process then stops.
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) std::abort();
}

}  // namespace harnwick::fuzzing
