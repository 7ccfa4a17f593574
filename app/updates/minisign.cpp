/*
 * Reads minisign public-key and signature files and checks a bundle against them with libsodium.
 * The read_update_* entry points strip an outer Base64 layer. The read_minisign_* readers then
 * split the text into its exact lines, decode each Base64 line into a fixed-size array and slice
 * it at fixed offsets: two algorithm bytes, the key id from offset 2, then the key or signature
 * from offset 10. verify_minisign compares key ids first and then initialises libsodium once. For
 * prehashed signatures it hashes the message. It checks the signature over the bundle, and only
 * then the global signature over the signature and the trusted comment.
 */
#include "app/updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "app/base/base64.h"

namespace harnwick {

namespace {

constexpr std::string_view k_untrusted_prefix = "untrusted comment: ";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";
constexpr std::string_view k_legacy_algorithm = "Ed";
constexpr std::string_view k_prehashed_algorithm = "ED";

// Splits a file into exactly `count` lines. Lines end with LF (a CR before it
// is dropped, for files that went through Windows); the last one may end with
// the end of the file instead. Blank lines may follow; anything else fails.
std::optional<std::vector<std::string_view>> split_lines(std::string_view file, std::size_t count) {
    // Example with count 2: "a\r\nb\n\n" gives "a" and "b" and leaves "\n", which passes, while
    // "a\n" alone fails because the text runs out before the second line.
    std::vector<std::string_view> lines;
    while (lines.size() < count) {
        if (file.empty()) return std::nullopt;
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view{} : file.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
    }
    // Only CR and LF may follow the counted lines, so a third line of text after a two-line key
    // file refuses the whole file.
    if (file.find_first_not_of("\r\n") != std::string_view::npos) return std::nullopt;
    return lines;
}

template <std::size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
    // The decoded length must equal N exactly, so a shorter or longer line is refused rather than
    // cut short or zero-padded.
    const auto bytes = base64_decode(text);
    if (!bytes || bytes->size() != N) return false;
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return true;
}

// Reads the first two bytes; both callers pass fixed arrays of 42 or 74 bytes, so they are there.
std::string_view algorithm_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), 2};
}

bool sodium_ready() {
    // A function-local static is initialised once even with several threads; the first result is
    // kept, so a failed initialisation is not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string key_id_text(const MinisignKeyId& id) {
    // Stored little-endian; minisign prints the number, most significant first
    // and without leading zeros, so the text names the key as its files do.
    std::string out;
    // Walks from the last byte down: bytes 0x34 0x12 followed by six zeros print
    // "0000000000001234", which the stripping below turns into "1234".
    for (std::size_t i = id.size(); i-- > 0;) {
        char digits[3];
        // Three chars hold the two hex digits and the terminating NUL.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(id[i]));
        out += digits;
    }
    const std::size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : out.substr(first);
}

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view file) {
    const auto lines = split_lines(file, 2);
    if (!lines || !(*lines)[0].starts_with(k_untrusted_prefix)) {
        return std::unexpected("The update public key is not a minisign public-key file");
    }
    // 42 bytes: two algorithm bytes, the 8-byte key id at offset 2 and the 32-byte Ed25519 key at
    // offset 10.
    std::array<std::uint8_t, 42> raw{};
    if (!decode_exact((*lines)[1], raw)) {
        return std::unexpected("The update public key's key line is not a minisign key");
    }
    // Keys only come in the "Ed" form; whether the bundle is prehashed is decided by each
    // signature, not by the key.
    if (algorithm_of(raw) != k_legacy_algorithm) {
        return std::unexpected("The update public key is not an Ed25519 minisign key");
    }
    MinisignPublicKey key;
    std::copy_n(raw.begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(raw.begin() + 10, key.key.size(), key.key.begin());
    return key;
}

std::expected<MinisignPublicKey, std::string> read_update_public_key(std::string_view base64) {
    const auto file = base64_decode(base64);
    if (!file) return std::unexpected("The update public key is not valid Base64");
    return read_minisign_public_key(text_of(*file));
}

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view file) {
    const auto lines = split_lines(file, 4);
    if (!lines || !(*lines)[0].starts_with(k_untrusted_prefix) ||
        !(*lines)[2].starts_with(k_trusted_prefix)) {
        return std::unexpected("The update signature is not a minisign signature file");
    }
    // 74 bytes: two algorithm bytes, the 8-byte key id at offset 2 and the 64-byte signature at
    // offset 10.
    std::array<std::uint8_t, 74> raw{};
    if (!decode_exact((*lines)[1], raw)) {
        return std::unexpected("The update signature's signature line is not a minisign signature");
    }
    MinisignSignature signature;
    const std::string_view algorithm = algorithm_of(raw);
    if (algorithm == k_prehashed_algorithm) {
        signature.prehashed = true;
    } else if (algorithm != k_legacy_algorithm) {
        return std::unexpected("The update signature uses an unknown signature algorithm");
    }
    std::copy_n(raw.begin() + 2, signature.key_id.size(), signature.key_id.begin());
    std::copy_n(raw.begin() + 10, signature.signature.size(), signature.signature.begin());
    // Kept byte for byte after the prefix, with any CR already dropped by split_lines, because the
    // global signature is checked over exactly these bytes.
    signature.trusted_comment = std::string((*lines)[2].substr(k_trusted_prefix.size()));
    // global_signature is a 64-byte array, so the fourth line must decode to exactly 64 bytes.
    if (!decode_exact((*lines)[3], signature.global_signature)) {
        return std::unexpected("The update signature's global signature line is not valid");
    }
    return signature;
}

std::expected<MinisignSignature, std::string> read_update_signature(std::string_view base64) {
    const auto file = base64_decode(base64);
    if (!file) return std::unexpected("The update signature is not valid Base64");
    return read_minisign_signature(text_of(*file));
}

std::expected<void, std::string> check_signing_key(const MinisignPublicKey& key,
                                                   const MinisignSignature& signature) {
    if (signature.key_id != key.key_id) {
        return std::unexpected("The update was signed with another key (key id " +
                               key_id_text(signature.key_id) + ", expected " +
                               key_id_text(key.key_id) + ")");
    }
    return {};
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> message) {
    // The key ids are compared before any cryptography, so a bundle signed by another key gets the
    // message naming both ids instead of a bare mismatch.
    if (auto same_key = check_signing_key(key, signature); !same_key) return same_key;
    if (!sodium_ready()) return std::unexpected("The signature check could not start");

    // 64 bytes, the BLAKE2b-512 digest length; left unused for a legacy signature.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> signed_bytes = message;
    if (signature.prehashed) {
        static_assert(crypto_generichash_BYTES_MAX == 64);
        // Unkeyed hash (null key, length 0) of the whole bundle; the Ed25519 check then covers
        // these 64 bytes instead of the bundle.
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr,
                           0);
        signed_bytes = digest;
    }
    if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                    signed_bytes.size(), key.key.data()) != 0) {
        return std::unexpected("The update's signature does not match its bundle");
    }

    // The global message is the 64 signature bytes followed directly by the trusted comment text,
    // with no separator.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0) {
        return std::unexpected("The update signature's trusted comment does not verify");
    }
    return {};
}

}  // namespace harnwick
