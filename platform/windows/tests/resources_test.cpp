// The window icon from this executable's own resource 32512, icon pixel
// conversion, the random source and the data folder.

#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows/win32_icon.h"
#include "platform/windows/win32_platform.h"
#include "platform/windows/win32_random.h"
#include "win32_test_support.h"

using namespace harnwick;

namespace {

std::array<std::uint8_t, 4> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

bool close_to(std::uint8_t a, std::uint8_t b) { return (a > b ? a - b : b - a) <= 8; }

}  // namespace

TEST(Win32Resources, WindowIconComesFromResource32512) {
    const auto image = load_icon_resource(GetModuleHandleW(nullptr));
    ASSERT_TRUE(image.has_value()) << image.error();
    const auto edge = static_cast<std::uint32_t>(icon_edge_or_default(GetSystemMetrics(SM_CXICON)));
    EXPECT_EQ(image->width, edge);
    EXPECT_EQ(image->height, edge);
    ASSERT_EQ(image->rgba.size(), std::size_t{edge} * edge * 4);

    // Transparent corners around the near-black square (#1C1F24, in R, G, B
    // order: red and blue come swapped from Windows), and the pale blue
    // padlock (#86B3C7) in the middle.
    // (The scaled-down rounding leaves a trace of coverage in the corner pixel.)
    EXPECT_LE(pixel(*image, 0, 0)[3], 8);
    EXPECT_LE(pixel(*image, edge - 1, edge - 1)[3], 8);
    const auto square = pixel(*image, edge / 10, edge / 2);
    EXPECT_TRUE(close_to(square[0], 0x1C) && close_to(square[1], 0x1F) &&
                close_to(square[2], 0x24));
    EXPECT_EQ(square[3], std::uint8_t{255});
    const auto lock = pixel(*image, edge * 3 / 10, edge * 6 / 10);
    EXPECT_TRUE(close_to(lock[0], 0x86) && close_to(lock[1], 0xB3) && close_to(lock[2], 0xC7));

    EXPECT_TRUE(load_window_icon().has_value());
    EXPECT_FALSE(load_icon_resource(GetModuleHandleW(L"kernel32.dll")).has_value());
}

TEST(Win32Resources, LargeIconSizeFallsBackTo32) {
    EXPECT_EQ(icon_edge_or_default(0), 32);
    EXPECT_EQ(icon_edge_or_default(-5), 32);
    EXPECT_EQ(icon_edge_or_default(1), 1);
    EXPECT_EQ(icon_edge_or_default(48), 48);
}

TEST(Win32Resources, IconWithoutAlphaTakesItFromTheMask) {
    constexpr int k_edge = 16;
    // Colour: B=1, G=2, R=3 with a zero alpha byte everywhere.
    std::vector<std::uint32_t> colour(k_edge * k_edge, 0x00030201U);
    // AND mask, one bit a pixel, rows of two bytes: left half set (clear), right half opaque.
    std::vector<std::uint8_t> mask(k_edge * 2, 0);
    for (int row = 0; row < k_edge; ++row) mask[static_cast<std::size_t>(row) * 2] = 0xFF;
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = CreateBitmap(k_edge, k_edge, 1, 32, colour.data());
    parts.hbmMask = CreateBitmap(k_edge, k_edge, 1, 1, mask.data());
    ASSERT_NE(parts.hbmColor, nullptr);
    ASSERT_NE(parts.hbmMask, nullptr);
    HICON icon = CreateIconIndirect(&parts);
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    ASSERT_NE(icon, nullptr);

    const auto image = icon_pixels(icon);
    DestroyIcon(icon);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 16U);
    const auto left = pixel(*image, 2, 5);
    const auto right = pixel(*image, 12, 5);
    EXPECT_EQ(left[3], std::uint8_t{0});
    EXPECT_EQ(right[3], std::uint8_t{255});
    EXPECT_EQ(right[0], std::uint8_t{3});
    EXPECT_EQ(right[1], std::uint8_t{2});
    EXPECT_EQ(right[2], std::uint8_t{1});
}

TEST(Win32Resources, MonochromeIconIsRefused) {
    constexpr int k_edge = 16;
    std::vector<std::uint8_t> and_bits(k_edge * 2, 0x0F);
    std::vector<std::uint8_t> xor_bits(k_edge * 2, 0xF0);
    HICON icon = CreateIcon(GetModuleHandleW(nullptr), k_edge, k_edge, 1, 1, and_bits.data(),
                            xor_bits.data());
    ASSERT_NE(icon, nullptr);
    const auto image = icon_pixels(icon);
    DestroyIcon(icon);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), std::string("monochrome icons are not supported"));
}

TEST(Win32Resources, ExecutableResourcesArePresent) {
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14)), nullptr);
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)),
              nullptr);  // version
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)),
              nullptr);  // manifest
    int images = 0;
    for (int id = 1; id <= 7; ++id) {
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        if (found == nullptr) continue;
        const auto* bytes =
            static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
        // Each image is a PNG, byte for byte.
        if (bytes != nullptr && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N') ++images;
    }
    EXPECT_EQ(images, 7);
}

TEST(Win32Resources, RandomBytesFromBothSources) {
    const ProcessPrngFn prng = find_process_prng();
    std::printf("    ProcessPrng %s\n",
                prng != nullptr ? "present" : "absent: BCryptGenRandom serves");
    for (ProcessPrngFn source : {prng, static_cast<ProcessPrngFn>(nullptr)}) {
        std::array<std::uint8_t, 16> a{};
        std::array<std::uint8_t, 16> b{};
        EXPECT_TRUE(random_bytes_with(source, a).has_value());
        EXPECT_TRUE(random_bytes_with(source, b).has_value());
        EXPECT_NE(a, b);
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](std::uint8_t v) { return v != 0; }));
        EXPECT_TRUE(random_bytes_with(source, std::span<std::uint8_t>()).has_value());
    }
    Win32Platform platform;
    std::array<std::uint8_t, 16> token{};
    EXPECT_TRUE(platform.random_bytes(token).has_value());
    EXPECT_TRUE(std::any_of(token.begin(), token.end(), [](std::uint8_t v) { return v != 0; }));
}

TEST(Win32Resources, DataFolderIsRoamingAppDataWithTheIdentifier) {
    PWSTR roaming = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
    const std::filesystem::path expected = std::filesystem::path(roaming) / L"com.harnwick.app";
    CoTaskMemFree(roaming);

    Win32Platform platform;
    const auto folder = roaming_data_folder("com.harnwick.app");
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, expected);
    EXPECT_EQ(folder->filename(), L"com.harnwick.app");
    EXPECT_EQ(platform.current_process_id(), GetCurrentProcessId());
}
