/*
 * Keeps a process-wide map from absolute path to bytes and presents it to SQLite as a file system.
 * Neither the database nor its write-ahead log nor the log's index ever reaches the disk.
 * open_file stores the path and an empty list of index regions in the handle SQLite allocates.
 * Every read, write, truncate and size call looks that path up again, so a file erased or renamed
 * under an open handle gives an I/O error code. Locks always succeed, and index regions are
 * recycled across connections through a spare pool. Everything not about files goes to the default
 * file system captured when use_memory_files first runs.
 */
#include "fuzz/memory_vfs.h"

#include "fuzz/plain_heap.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace harnwick::fuzzing {

namespace {

using Bytes = std::basic_string<char, std::char_traits<char>, PlainAllocator<char>>;

// Allocated once and never destroyed, so the map stays usable during static destruction; std::map
// keeps the names sorted, which is the order memory_file_names returns.
std::map<std::string, Bytes>& files() {
    static auto* all = new std::map<std::string, Bytes>();
    return *all;
}

// What an open file's handle owns. The handle lives in a block of SQLite's,
// on the plain heap, which the leak checker does not read: kept here as well,
// these stay reachable for as long as the file is open and are not taken for
// leaks when a check runs while a connection is open.
std::set<const void*>& open_parts() {
    static auto* all = new std::set<const void*>();
    return *all;
}

// An open file: its name, so that a rename or delete meanwhile is seen, and
// for the database the shared index of its log, which lives as long as the
// connection (a fresh connection rebuilds it from the log, as SQLite does when
// it is the first to open a file on disk).
struct MemoryHandle {
    // Must stay the first member: SQLite passes a pointer to it, handle() casts that pointer back
    // to the whole struct, and use_memory_files gives the struct's size as szOsFile.
    sqlite3_file base;
    std::string* name;
    bool delete_on_close;
    // Owned by the handle; each entry is a zeroed block of the size SQLite asked for, indexed by
    // region number.
    std::vector<std::unique_ptr<char[]>>* shm;
};

// The size SQLite maps the index in.
constexpr std::size_t k_region_bytes = 32768;

// Declared ahead because close_file hands regions back before the spare pool is defined.
void give_back_regions(std::vector<std::unique_ptr<char[]>>& shm);

MemoryHandle& handle(sqlite3_file* file) { return *reinterpret_cast<MemoryHandle*>(file); }

// Null once the name has been deleted or renamed away, which each caller turns into its own I/O
// error code.
Bytes* data_of(sqlite3_file* file) {
    const auto at = files().find(*handle(file).name);
    return at == files().end() ? nullptr : &at->second;
}

// Entries leave open_parts before the name and the vector are freed, and the regions go to the
// spare pool before their vector is deleted; a temporary or delete-on-close file leaves the map
// here.
int close_file(sqlite3_file* file) {
    MemoryHandle& h = handle(file);
    if (h.delete_on_close) files().erase(*h.name);
    open_parts().erase(h.name);
    open_parts().erase(h.shm);
    delete h.name;
    give_back_regions(*h.shm);
    delete h.shm;
    h.name = nullptr;
    h.shm = nullptr;
    return SQLITE_OK;
}

// Example: a 100-byte file, offset 90 and amount 20 give available 10, so ten bytes are copied,
// the last ten are zeroed and the short-read code is returned; an offset at or past the end copies
// nothing.
int read_file(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    const Bytes* data = data_of(file);
    if (data == nullptr) return SQLITE_IOERR_READ;
    const auto size = static_cast<sqlite3_int64>(data->size());
    const sqlite3_int64 available = offset >= size ? 0
                                                   : std::min<sqlite3_int64>(amount, size - offset);
    if (available > 0) std::memcpy(out, data->data() + offset, static_cast<std::size_t>(available));
    if (available < amount) {
        // SQLite relies on the rest of a short read being zeroes.
        std::memset(static_cast<char*>(out) + available, 0,
                    static_cast<std::size_t>(amount - available));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int write_file(sqlite3_file* file, const void* in, int amount, sqlite3_int64 offset) {
    Bytes* data = data_of(file);
    if (data == nullptr) return SQLITE_IOERR_WRITE;
    // Writing past the end grows the file and zero-fills any gap: size 10, offset 20, amount 5
    // resizes to 25 with bytes 10 to 19 zero.
    const auto end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(amount);
    if (data->size() < end) data->resize(end, '\0');
    std::memcpy(data->data() + offset, in, static_cast<std::size_t>(amount));
    return SQLITE_OK;
}

// Only shrinks; a size at or above the current one leaves the bytes unchanged.
int truncate_file(sqlite3_file* file, sqlite3_int64 size) {
    Bytes* data = data_of(file);
    if (data == nullptr) return SQLITE_IOERR_TRUNCATE;
    if (static_cast<sqlite3_int64>(data->size()) > size)
        data->resize(static_cast<std::size_t>(size));
    return SQLITE_OK;
}

// Nothing reaches a disk, so there is nothing to flush.
int sync_file(sqlite3_file*, int) { return SQLITE_OK; }

int file_size(sqlite3_file* file, sqlite3_int64* size) {
    const Bytes* data = data_of(file);
    if (data == nullptr) return SQLITE_IOERR_FSTAT;
    *size = static_cast<sqlite3_int64>(data->size());
    return SQLITE_OK;
}

// One connection at a time: every lock is granted.
int lock_file(sqlite3_file*, int) { return SQLITE_OK; }
// No other connection can hold a reserved lock, so the answer is always no.
int check_reserved(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}
// SQLITE_NOTFOUND tells SQLite that no file-control opcode is handled here.
int file_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int sector_size(sqlite3_file*) { return 4096; }
int device_characteristics(sqlite3_file*) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

// Regions of the log's index, kept for the next connection rather than
// handed back: fresh pages cost more than the index's own work.
std::vector<std::unique_ptr<char[]>>& spare_regions() {
    static auto* spare = new std::vector<std::unique_ptr<char[]>>();
    return *spare;
}

// Example: region 2 on a handle with no regions gives wanted 3, so three regions are added and the
// third is returned. With extend zero, a region not yet mapped is reported as a null pointer with
// SQLITE_OK.
int shm_map(sqlite3_file* file, int region, int region_size, int extend, void volatile** out) {
    auto& shm = *handle(file).shm;
    const auto wanted = static_cast<std::size_t>(region) + 1;
    const auto bytes = static_cast<std::size_t>(region_size);
    if (shm.size() < wanted) {
        if (!extend) {
            *out = nullptr;
            return SQLITE_OK;
        }
        while (shm.size() < wanted) {
            auto& spare = spare_regions();
            // Only regions of exactly k_region_bytes are taken from the pool; a region of any
            // other size is always allocated afresh.
            if (bytes == k_region_bytes && !spare.empty()) {
                shm.push_back(std::move(spare.back()));
                spare.pop_back();
                // Zeroed so that a reused region looks the same as the value-initialised one
                // make_unique gives.
                std::memset(shm.back().get(), 0, bytes);
            } else {
                shm.push_back(std::make_unique<char[]>(bytes));
            }
        }
    }
    *out = shm[static_cast<std::size_t>(region)].get();
    return SQLITE_OK;
}
int shm_lock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void shm_barrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void give_back_regions(std::vector<std::unique_ptr<char[]>>& shm) {
    // Every region moves into the spare pool and the handle's list is emptied, so a later unmap or
    // close has nothing more to give.
    for (auto& region : shm) spare_regions().push_back(std::move(region));
    shm.clear();
}

// The delete flag is ignored: the regions go back to the pool either way, and a later map on the
// same handle starts again from zeroed regions.
int shm_unmap(sqlite3_file* file, int) {
    give_back_regions(*handle(file).shm);
    return SQLITE_OK;
}

// Version 2 includes the shared-memory methods. The two trailing nulls fill the memory-mapping
// slots, and lock_file serves as both lock and unlock.
const sqlite3_io_methods k_methods = {
    2,
    close_file,
    read_file,
    write_file,
    truncate_file,
    sync_file,
    file_size,
    lock_file,
    lock_file,
    check_reserved,
    file_control,
    sector_size,
    device_characteristics,
    shm_map,
    shm_lock,
    shm_barrier,
    shm_unmap,
    nullptr,
    nullptr,
};

// Set by use_memory_files before this file system is registered; every forwarder below relies on
// it.
sqlite3_vfs* system_vfs = nullptr;
// Gives each unnamed file a distinct path: /temporary-1, /temporary-2 and so on, never reused
// within the process.
unsigned anonymous_count = 0;

int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    MemoryHandle& h = handle(file);
    // Cleared first so that after a failed open SQLite finds no methods and does not call close on
    // a handle that owns nothing.
    h.base.pMethods = nullptr;
    const std::string path = name != nullptr ? std::string(name)
                                             : "/temporary-" + std::to_string(++anonymous_count);
    auto at = files().find(path);
    if (at == files().end()) {
        if ((flags & SQLITE_OPEN_CREATE) == 0) return SQLITE_CANTOPEN;
        files().emplace(path, Bytes());
    }
    h.name = new std::string(path);
    // Unnamed files are always deleted on close, as are those opened with the delete-on-close
    // flag.
    h.delete_on_close = name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    h.shm = new std::vector<std::unique_ptr<char[]>>();
    open_parts().insert(h.name);
    open_parts().insert(h.shm);
    h.base.pMethods = &k_methods;
    // The requested flags are reported back unchanged as the ones granted.
    if (out_flags != nullptr) *out_flags = flags;
    return SQLITE_OK;
}

int delete_file(sqlite3_vfs*, const char* name, int) {
    // A handle still open on the name stays open, but its later calls fail because the name no
    // longer maps to bytes.
    return files().erase(name) > 0 ? SQLITE_OK : SQLITE_IOERR_DELETE_NOENT;
}

// Any access mode is answered by existence alone; there are no permissions to check.
int access_file(sqlite3_vfs*, const char* name, int, int* result) {
    *result = files().contains(name) ? 1 : 0;
    return SQLITE_OK;
}

// A relative name gets a leading slash, so foo.db becomes /foo.db. A path that does not fit in
// size bytes with its terminator is refused.
int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    const std::string path = name[0] == '/' ? std::string(name) : "/" + std::string(name);
    if (static_cast<int>(path.size()) >= size) return SQLITE_CANTOPEN;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return SQLITE_OK;
}

// What is not about files is the system's.
void* dl_open(sqlite3_vfs*, const char* name) { return system_vfs->xDlOpen(system_vfs, name); }
void dl_error(sqlite3_vfs*, int size, char* out) { system_vfs->xDlError(system_vfs, size, out); }
void (*dl_sym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return system_vfs->xDlSym(system_vfs, library, symbol);
}
void dl_close(sqlite3_vfs*, void* library) { system_vfs->xDlClose(system_vfs, library); }
int randomness(sqlite3_vfs*, int size, char* out) {
    return system_vfs->xRandomness(system_vfs, size, out);
}
int sleep_for(sqlite3_vfs*, int micros) { return system_vfs->xSleep(system_vfs, micros); }
int current_time(sqlite3_vfs*, double* now) { return system_vfs->xCurrentTime(system_vfs, now); }
int last_error(sqlite3_vfs*, int size, char* out) {
    return system_vfs->xGetLastError(system_vfs, size, out);
}
int current_time_ms(sqlite3_vfs*, sqlite3_int64* now) {
    return system_vfs->xCurrentTimeInt64(system_vfs, now);
}

}  // namespace

void use_memory_files() {
    static sqlite3_vfs vfs = [] {
        // Captured before registration, while the default is still the system's, so the forwarders
        // never call back into this file system.
        system_vfs = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v{};
        v.iVersion = 2;
        // SQLite allocates this many bytes for each open file's handle.
        v.szOsFile = sizeof(MemoryHandle);
        v.mxPathname = 512;
        v.zName = "harnwick-memory";
        v.xOpen = open_file;
        v.xDelete = delete_file;
        v.xAccess = access_file;
        v.xFullPathname = full_pathname;
        v.xDlOpen = dl_open;
        v.xDlError = dl_error;
        v.xDlSym = dl_sym;
        v.xDlClose = dl_close;
        v.xRandomness = randomness;
        v.xSleep = sleep_for;
        v.xCurrentTime = current_time;
        v.xGetLastError = last_error;
        v.xCurrentTimeInt64 = current_time_ms;
        return v;
    }();
    // Registered as the default, so every connection opened afterwards by path alone uses memory
    // files; a refusal ends the process.
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) std::abort();
}

void clear_memory_files() { files().clear(); }

void put_memory_file(const std::string& path, std::string_view bytes) {
    // Creates the file or replaces it with a copy of the bytes.
    files()[path] = Bytes(bytes.data(), bytes.size());
}

std::optional<std::string_view> memory_file(const std::string& path) {
    const auto at = files().find(path);
    if (at == files().end()) return std::nullopt;
    return std::string_view(at->second.data(), at->second.size());
}

bool rename_memory_file(const std::string& from, const std::string& to) {
    // The node is taken out before the target is erased, so renaming a name to itself keeps the
    // file and returns true.
    auto node = files().extract(from);
    if (node.empty()) return false;
    // Any file already at the destination is dropped, as a rename over a file does.
    files().erase(to);
    node.key() = to;
    files().insert(std::move(node));
    return true;
}

std::vector<std::string> memory_file_names() {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files()) names.push_back(name);
    return names;
}

}  // namespace harnwick::fuzzing
