#include "platform/windows/win32_random.h"

#include <algorithm>
#include <cstdio>

#include <bcrypt.h>

namespace harnwick {

ProcessPrngFn find_process_prng() {
    // Only from the system folder: a DLL of that name beside the executable or
    // in the working folder must never become the token's random source.
    HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    // GetProcAddress hands out a generic function pointer; its real type is
    // ProcessPrng's, as documented.
    return reinterpret_cast<ProcessPrngFn>(reinterpret_cast<void*>(GetProcAddress(module,
                                                                                  "ProcessPrng")));
}

std::expected<void, PlatformError> random_bytes_with(ProcessPrngFn prng,
                                                     std::span<std::uint8_t> out) {
    if (prng != nullptr) {
        // ProcessPrng is documented never to fail; a FALSE is still not taken as filled.
        if (prng(out.data(), out.size())) return {};
        return std::unexpected(PlatformError{"ProcessPrng failed"});
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1U << 30));
        const NTSTATUS status =
            BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "BCryptGenRandom failed (0x%08lx)",
                          static_cast<unsigned long>(status));
            return std::unexpected(PlatformError{text});
        }
        done += chunk;
    }
    return {};
}

std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) {
    static const ProcessPrngFn prng = find_process_prng();
    return random_bytes_with(prng, out);
}

}  // namespace harnwick
