// The pairing token: how it is made, and the start-up step that keeps it in the
// store, against a real database file.

#include <gtest/gtest.h>

#include <string>

#include "app/bridge/pairing_token.h"
#include "app/store/store.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_fixture.h"

namespace harnwick {
namespace {

// The scripted random source hands out bytes that count up from its seed, so sixteen bytes from
// 0xf8 give f8 to ff and then 00 to 07. Each byte becomes two lower-case hex digits, for 32
// characters, and all sixteen bytes come from one request to the source.
TEST(BridgePairingToken, IsSixteenRandomBytesInLowerCaseHex) {
    testing::ScriptedPlatform platform;
    platform.set_random_seed(0xf8);  // counts up through 0xff and wraps to 0x00
    const auto token = new_token(platform);
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "f8f9fafbfcfdfeff0001020304050607");
    EXPECT_EQ(platform.count_calls("random 16"), 1u);

    // Once the random source fails, new_token gives back an empty result and no partial token.
    platform.fail("random");
    EXPECT_FALSE(new_token(platform));
}

// Each test gets the fixture's real database file and a platform seeded at 0x10, so any freshly
// made token here is known in advance: bytes 10 through 1f.
class BridgePairingStep : public testing::StoreTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StoreTest::SetUp());
        platform.set_random_seed(0x10);
    }

    // value() makes a failed read throw and fail the test, so a read error cannot pass for an
    // absent token.
    std::optional<std::string> stored() { return get_setting(store, "pair_token").value(); }

    testing::ScriptedPlatform platform;
};

TEST_F(BridgePairingStep, MakesAndStoresATokenOnceThenKeepsIt) {
    const auto first = ensure_pair_token(store, platform);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, "101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(stored(), *first);

    // The second call finds the stored token and returns it as it is, so the random source has
    // still been asked only once.
    const auto again = ensure_pair_token(store, platform);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(platform.count_calls("random"), 1u);
}

TEST_F(BridgePairingStep, ReplacesOnlyATokenOfTheWrongLength) {
    struct Case {
        std::string stored;
        bool kept;
    };
    // Lengths 31, 33 and 0 are each replaced with a fresh 32-character token, which is stored. Any
    // 32-character value is kept, whatever its characters.
    for (const auto& c :
         {Case{std::string(31, 'a'), false}, Case{std::string(33, 'a'), false}, Case{"", false},
          // Its characters are not judged.
          Case{"ZZZZ ZZZZ-not-hex-at-all-ZZZZZZZ", true}}) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(set_setting(store, "pair_token", c.stored));
        const auto token = ensure_pair_token(store, platform);
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 32u);
        EXPECT_EQ(*token == c.stored, c.kept);
        EXPECT_EQ(stored(), *token);
    }
}

// A failing random source leaves nothing stored. A default-constructed Store makes the first read
// fail, and the error text starts with the read step's prefix.
TEST_F(BridgePairingStep, FailsOnAStoreOrRandomSourceError) {
    platform.fail("random");
    const auto no_random = ensure_pair_token(store, platform);
    ASSERT_FALSE(no_random);
    EXPECT_EQ(stored(), std::nullopt);

    Store closed;
    const auto no_store = ensure_pair_token(closed, platform);
    ASSERT_FALSE(no_store);
    EXPECT_TRUE(no_store.error().starts_with("read pairing token: ")) << no_store.error();
}

}  // namespace
}  // namespace harnwick
