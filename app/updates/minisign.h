#pragma once
// minisign's file formats and its Ed25519 check, as the updater needs them:
// the configured public key, a release's signature and the verification of a
// downloaded bundle against both. Readers are strict: anything that is not
// exactly the format is refused with a text that says what is wrong.
//
//   public-key file:  "untrusted comment: ..." LF, Base64("Ed" key_id[8] key[32])
//   signature file:   "untrusted comment: ..." LF, Base64(alg[2] key_id[8] sig[64]) LF,
//                     "trusted comment: ..." LF, Base64(global_sig[64])
// alg "Ed" signs the bundle itself (the legacy form), "ED" its BLAKE2b-512
// hash; the global signature covers sig[64] followed by the trusted comment.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace harnwick {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"; false for the legacy "Ed"
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without its "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const MinisignKeyId& id);

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view file);
// The configured form: Base64 of the public-key file.
std::expected<MinisignPublicKey, std::string> read_update_public_key(std::string_view base64);

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view file);
// The manifest's form: Base64 of the signature file.
std::expected<MinisignSignature, std::string> read_update_signature(std::string_view base64);

// The refusal when `signature` was made by another key than `key`.
std::expected<void, std::string> check_signing_key(const MinisignPublicKey& key,
                                                   const MinisignSignature& signature);

// Key id, the signature over `message` and the global signature over the
// trusted comment; any mismatch is a refusal.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> message);

}  // namespace harnwick
