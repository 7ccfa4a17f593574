// The signature check against keys and signatures made by the minisign
// command: both signature forms, every kind of mismatch, and files that are
// not quite the format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/base64.h"
#include "app/updates/minisign.h"
#include "tests/support/temp_dir.h"
#include "tests/updates/updates_fixture.h"

namespace harnwick {
namespace {

using testing::bytes_of;
using testing::MinisignKeys;

// Replaces the first occurrence of `from` in `text`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // When `from` does not occur, the text comes back unchanged.
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The signature line's Base64, and its two-letter algorithm.
std::string signature_line_of(std::string_view file) {
    // The signature line is the file's second line. If it has no line end after it, find gives
    // npos and substr stops at the end of the file, so "a\nSIG" still yields "SIG".
    const auto start = file.find('\n') + 1;
    return std::string(file.substr(start, file.find('\n', start) - start));
}
std::string algorithm_of(std::string_view file) {
    // The first two decoded bytes are the algorithm label. The test below expects "ED" for a
    // prehashed signature and "Ed" for a legacy one. The result is empty when the line does not
    // decode or has no more than two bytes.
    const auto raw = base64_decode(signature_line_of(file));
    return raw && raw->size() > 2 ? std::string(raw->begin(), raw->begin() + 2) : "";
}
// The same file with the algorithm's second letter changed.
std::string relabelled(std::string_view file, char second) {
    // The signature line must decode, because the result is dereferenced unchecked. 'D' turns a
    // legacy "Ed" into "ED", and 'x' makes a label that names no algorithm.
    const std::string line = signature_line_of(file);
    auto raw = *base64_decode(line);
    raw[1] = static_cast<std::uint8_t>(second);
    return replaced(std::string(file), line, base64_encode(raw));
}

// Puts '\r' before every '\n', so "a\nb\n" becomes "a\r\nb\r\n". A file that already has "\r\n"
// would get a doubled '\r'.
std::string with_crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Two key pairs live in one temporary directory. `dir` is declared first, so it exists before the
// keys are made, and the test later reads "ours.pub" from it.
class Minisign : public ::testing::Test {
protected:
    testing::TempDir dir;
    MinisignKeys ours{dir.path(), "ours"};
    MinisignKeys theirs{dir.path(), "theirs"};
};

// Each case is decided twice, by verify_minisign and by the minisign command on the same files,
// and both must agree on accept or refuse.
TEST_F(Minisign, AgreesWithTheMinisignCommand) {
    // The script text is 27 bytes, so byte 100 falls in the run of 5000 added bytes.
    const std::string bundle = "#!/bin/sh\necho new release\n" + std::string(5000, '\x7f');
    testing::write_file_bytes(dir / "bundle", bundle);
    // The flag picks the form: false gives a prehashed signature and true a legacy one, as the
    // asserts below confirm. All three share one trusted comment.
    const std::string prehashed = ours.sign(dir / "bundle", false, "timestamp:1 file:bundle");
    const std::string legacy = ours.sign(dir / "bundle", true, "timestamp:1 file:bundle");
    const std::string other_key = theirs.sign(dir / "bundle", false, "timestamp:1 file:bundle");
    ASSERT_EQ(algorithm_of(prehashed), "ED");
    ASSERT_EQ(algorithm_of(legacy), "Ed");

    std::string tampered = bundle;
    // Flipping the low bit turns that 0x7f into 0x7e, so the bundle keeps its length but differs
    // in one byte.
    tampered[100] = static_cast<char>(tampered[100] ^ 1);
    struct Case {
        std::string name;
        std::string signature;
        std::string message;
        std::string refusal;  // empty: verifies
    };
    // Every signature here parses. The refusals come from verification alone, and a relabelled
    // legacy signature fails at the bundle check rather than at parsing.
    const std::vector<Case> cases = {
        {"prehashed", prehashed, bundle, ""},
        {"legacy", legacy, bundle, ""},
        {"tampered byte, prehashed", prehashed, tampered,
         "The update's signature does not match its bundle"},
        {"tampered byte, legacy", legacy, tampered,
         "The update's signature does not match its bundle"},
        {"truncated bundle", prehashed, bundle.substr(0, bundle.size() - 1),
         "The update's signature does not match its bundle"},
        {"tampered trusted comment", replaced(prehashed, "timestamp:1", "timestamp:2"), bundle,
         "The update signature's trusted comment does not verify"},
        {"legacy signature relabelled prehashed", relabelled(legacy, 'D'), bundle,
         "The update's signature does not match its bundle"},
    };
    const auto ours_key = read_update_public_key(ours.public_key_base64());
    ASSERT_TRUE(ours_key) << ours_key.error();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing must succeed in every case, so a mismatch is never mistaken for a malformed
        // file.
        const auto signature = read_minisign_signature(c.signature);
        ASSERT_TRUE(signature) << signature.error();
        const auto verified = verify_minisign(*ours_key, *signature, bytes_of(c.message));
        // An empty expected text means success, so the empty string stands for a signature that
        // verifies.
        EXPECT_EQ(verified ? "" : verified.error(), c.refusal);
        // The tool itself decides the same.
        testing::write_file_bytes(dir / "message", c.message);
        // minisign -V -m looks for the signature in the message's name plus ".minisig" unless told
        // otherwise, so the case's signature is written there.
        testing::write_file_bytes(dir / "message.minisig", c.signature);
        const int tool =
            testing::run_program({"minisign", "-V", "-q", "-p", (dir / "ours.pub").string(), "-m",
                                  (dir / "message").string()});
        // Exit status 0 must match exactly the cases that expect no refusal.
        EXPECT_EQ(tool == 0, c.refusal.empty());
    }

    // Another key: refused by its key id, which the text names as minisign prints it.
    const auto signature = read_minisign_signature(other_key);
    ASSERT_TRUE(signature);
    const auto theirs_key = read_update_public_key(theirs.public_key_base64());
    ASSERT_TRUE(theirs_key);
    const std::string ours_id = key_id_text(ours_key->key_id);
    const std::string theirs_id = key_id_text(theirs_key->key_id);
    // The public key file made by the tool names its key id in the same text key_id_text gives.
    EXPECT_NE(testing::read_file_bytes(dir / "ours.pub").find("minisign public key " + ours_id),
              std::string::npos);
    // A signature from another key is refused by its id alone, with both ids in the message.
    EXPECT_EQ(verify_minisign(*ours_key, *signature, bytes_of(bundle)).error(),
              "The update was signed with another key (key id " + theirs_id + ", expected " +
                  ours_id + ")");
}

TEST_F(Minisign, RefusesWhatIsNotTheFormat) {
    testing::write_file_bytes(dir / "bundle", "bundle");
    // The trusted comment "c" makes "trusted comment: c" unique, so the prefix case below can
    // replace it.
    const std::string good = ours.sign(dir / "bundle", false, "c");
    const std::string signature_line = signature_line_of(good);
    const std::string unknown_algorithm = signature_line_of(relabelled(good, 'x'));
    struct Case {
        std::string name;
        std::string file;
        bool ok;
    };
    // "three lines" cuts after the line end before the last line, which drops the global
    // signature. "global signature cut" removes two padding characters before a line end.
    const std::vector<Case> cases = {
        {"as made", good, true},
        {"without the last line end", good.substr(0, good.size() - 1), true},
        {"CR LF line ends", with_crlf(good), true},
        {"blank lines after the last", good + "\r\n\n", true},
        {"empty", "", false},
        {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1), false},
        {"a fifth line", good + "more\n", false},
        {"no untrusted prefix", replaced(good, "untrusted comment: ", "comment: "), false},
        {"no trusted prefix", replaced(good, "trusted comment: c", "trusted: c"), false},
        {"signature line not Base64", replaced(good, signature_line, "!!!!"), false},
        {"signature line too short", replaced(good, signature_line, signature_line.substr(4)),
         false},
        {"unknown algorithm", replaced(good, signature_line, unknown_algorithm), false},
        {"global signature cut", replaced(good, "==\n", "\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only whether the file parses is checked here; the texts of the refusals are checked
        // below.
        EXPECT_EQ(read_minisign_signature(c.file).has_value(), c.ok);
    }
    // An unknown algorithm has its own refusal text, distinct from the other format refusals.
    EXPECT_EQ(read_minisign_signature(replaced(good, signature_line, unknown_algorithm)).error(),
              "The update signature uses an unknown signature algorithm");
    // read_update_signature takes the whole signature file in Base64, as the manifest carries it.
    EXPECT_EQ(read_update_signature("not base64").error(),
              "The update signature is not valid Base64");
    EXPECT_TRUE(read_update_signature(testing::base64_of(good)));

    const std::string key_file = testing::read_file_bytes(dir / "ours.pub");
    EXPECT_TRUE(read_minisign_public_key(key_file));
    // Without its first line the key file is refused, so the comment line is required.
    EXPECT_FALSE(read_minisign_public_key(key_file.substr(key_file.find('\n') + 1)));
    EXPECT_FALSE(read_minisign_public_key(replaced(key_file, "\nRW", "\nRU")));  // not "Ed"
    EXPECT_EQ(read_update_public_key("%%%").error(), "The update public key is not valid Base64");
    // A signature file is no public key.
    EXPECT_FALSE(read_update_public_key(testing::base64_of(good)));
}

// minisign names a key by its id as a number, without leading zeros; an id
// whose top byte is zero must read the same in our texts.
TEST(MinisignKeyIdText, ReadsAsMinisignPrintsIt) {
    // The eight bytes are read as a little-endian number, so the last byte is the most
    // significant. 0x0023456789ABCDEF prints as "23456789ABCDEF", and an all-zero id prints "0",
    // not an empty text.
    const MinisignKeyId leading_zeros{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x00};
    const MinisignKeyId full{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const MinisignKeyId zero{};
    EXPECT_EQ(key_id_text(leading_zeros), "23456789ABCDEF");
    EXPECT_EQ(key_id_text(full), "FEDCBA9876543210");
    EXPECT_EQ(key_id_text(zero), "0");
}

}  // namespace
}  // namespace harnwick
