// Arbitrary bytes into the updater's readers of what a release server sends:
// the manifest (and the update it offers), the minisign signature file, its
// Base64 form and the public-key file. The first byte picks the reader, so
// each keeps the inputs that reach deep into it. A signature that reads is
// checked against a fixed key over the rest of the input, which must refuse
// it without crashing; a manifest's offer must be consistent with its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "app/updates/minisign.h"
#include "app/updates/release_manifest.h"
#include "app/updates/web_address.h"

namespace {

using namespace harnwick;

void check(bool condition) {
    if (!condition) std::abort();
}

const MinisignPublicKey& fixed_key() {
    static const MinisignPublicKey key = [] {
        MinisignPublicKey k;
        for (std::size_t i = 0; i < k.key.size(); ++i)
            k.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return k;
    }();
    return key;
}

void manifest(std::string_view text) {
    const auto read = read_release_manifest(text);
    if (!read) {
        check(!read.error().empty());
        return;
    }
    for (const std::string_view kind : {"", "deb"}) {
        const auto offer = offered_update(*read, SemVer{0, 4, 1}, "linux-x86_64", kind);
        if (offer && *offer) {
            check((*offer)->version == read->version);
            check(parse_semver((*offer)->version) > SemVer{0, 4, 1});
            check(is_https_address((*offer)->url));
        }
    }
}

void signature(std::string_view file, std::span<const std::uint8_t> message) {
    const auto read = read_minisign_signature(file);
    if (!read) {
        check(!read.error().empty());
        return;
    }
    MinisignPublicKey key = fixed_key();
    key.key_id = read->key_id;
    // A key of no one's never verifies a signature that random bytes made.
    const auto verified = verify_minisign(key, *read, message);
    check(!verified && !verified.error().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: manifest(text); break;
        case 1: signature(text, bytes); break;
        case 2:
            if (const auto read = read_update_signature(text); read) {
                (void)verify_minisign(fixed_key(), *read, bytes);
            }
            break;
        case 3:
            (void)read_minisign_public_key(text);
            (void)read_update_public_key(text);
            break;
    }
    return 0;
}
