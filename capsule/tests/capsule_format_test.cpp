// The capsule format: SHA-256 against the published test vectors, and what
// the firmware's check makes of a capsule that was made, then broken.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capsule/capsule_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const capsule::Digest &digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

capsule::Digest Sha(std::string_view text)
{
    return capsule::Sha256(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

TEST(Sha256Test, PublishedVectorsAndPaddingBoundaries)
{
    struct Case {
        std::string text;
        const char *digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 112 bytes, two whole blocks of text.
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Hex(Sha(c.text)), c.digest) << c.text.size() << " bytes";
    }
}

// An image whose bytes differ everywhere, so that a digest over the wrong
// range would not match.
const Bytes &Image()
{
    static const Bytes image = [] {
        Bytes bytes(capsule::kImageSize);
        std::uint32_t state = 1;
        for (auto &byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        return bytes;
    }();
    return image;
}

TEST(CapsuleFormatTest, MadeCapsuleCarriesTheDocumentedHeaderAndTheImage)
{
    const Bytes capsule = capsule::MakeCapsule(Image());
    ASSERT_EQ(capsule.size(), 0x1801000u);
    const Bytes guid = {0x8B, 0xA6, 0x3C, 0x4A, 0x23, 0x77, 0xFB, 0x48,
                        0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D};
    EXPECT_EQ(Bytes(capsule.begin(), capsule.begin() + 16), guid);
    auto u32 = [&](std::size_t at) {
        return capsule[at] | capsule[at + 1] << 8 | capsule[at + 2] << 16 |
               static_cast<std::uint32_t>(capsule[at + 3]) << 24;
    };
    EXPECT_EQ(u32(16), 0x1000u);
    EXPECT_EQ(u32(20), 0x00050000u);
    EXPECT_EQ(u32(24), 0x1801000u);
    EXPECT_EQ(capsule[28] | capsule[29] << 8, 0x1000);
    EXPECT_EQ(std::string(capsule.begin() + 32, capsule.begin() + 40), "ZCAPDGST");
    const capsule::Digest imageDigest = capsule::Sha256(Image());
    EXPECT_TRUE(std::equal(imageDigest.begin(), imageDigest.end(), capsule.begin() + 40));
    const capsule::Digest headerDigest = capsule::Sha256(std::span<const std::uint8_t>(capsule.data(), 72));
    EXPECT_TRUE(std::equal(headerDigest.begin(), headerDigest.end(), capsule.begin() + 72));
    EXPECT_TRUE(std::all_of(capsule.begin() + 104, capsule.begin() + 0x1000, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::equal(Image().begin(), Image().end(), capsule.begin() + 0x1000));
    EXPECT_EQ(capsule::Verify(capsule), capsule::Check::kOk);
}

TEST(CapsuleFormatTest, MakingRefusesAnImageOfAnotherSize)
{
    EXPECT_THROW(capsule::MakeCapsule(Bytes(capsule::kImageSize - 1)), std::invalid_argument);
    EXPECT_THROW(capsule::MakeCapsule(Bytes(capsule::kImageSize + 1)), std::invalid_argument);
}

struct Breakage {
    const char *name;
    std::function<void(Bytes &)> breakIt;
    capsule::Check expected;
};

class BrokenCapsuleTest : public ::testing::TestWithParam<Breakage> {};

TEST_P(BrokenCapsuleTest, VerificationNamesWhatIsWrong)
{
    Bytes capsule = capsule::MakeCapsule(Image());
    GetParam().breakIt(capsule);
    EXPECT_EQ(capsule::Verify(capsule), GetParam().expected) << capsule::CheckName(capsule::Verify(capsule));
    // Loaded piece by piece, the first piece ending inside the header, the
    // firmware's load comes to the same answer.
    capsule::CapsuleLoad load;
    const std::span<const std::uint8_t> bytes(capsule);
    for (std::size_t at = 0, piece = 0xFFF; at < bytes.size(); at += piece, piece = 0x10000) {
        load.Append(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
    EXPECT_EQ(load.Size(), capsule.size());
    EXPECT_EQ(load.Verify(load.Size()), GetParam().expected) << capsule::CheckName(load.Verify(load.Size()));
}

TEST(CapsuleLoadTest, ALoadThatStartsOverForgetsTheLastOne)
{
    const Bytes good = capsule::MakeCapsule(Image());
    Bytes bad = good;
    bad[0x900123] ^= 1;
    const std::span<const std::uint8_t> half = std::span<const std::uint8_t>(bad).first(0x900200);
    capsule::CapsuleLoad load;
    load.Append(half);
    EXPECT_EQ(load.Verify(load.Size()), capsule::Check::kTooShort);
    EXPECT_EQ(load.ImageDigest(), nullptr);
    load.Restart();
    load.Append(good);
    EXPECT_EQ(load.Verify(load.Size()), capsule::Check::kOk);
    EXPECT_EQ(load.Verify(load.Size() - 1), capsule::Check::kTooShort) << "checked over the size asked";
    load.Restart();
    load.Append(bad);
    EXPECT_EQ(load.Verify(load.Size()), capsule::Check::kImageTampered);
    load.Append(Bytes(16, 0));
    EXPECT_EQ(load.Size(), good.size() + 16);
    EXPECT_EQ(load.Verify(load.Size()), capsule::Check::kImageTampered) << "bytes past the capsule are not looked at";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenCapsuleTest,
    ::testing::Values(
        Breakage{"LastByteMissing", [](Bytes &c) { c.pop_back(); }, capsule::Check::kTooShort},
        Breakage{"Empty", [](Bytes &c) { c.clear(); }, capsule::Check::kTooShort},
        Breakage{"OtherGuid", [](Bytes &c) { c[15] ^= 1; }, capsule::Check::kBadGuid},
        Breakage{"HeaderSize0x800",
                 [](Bytes &c) {
                     c[16] = 0;
                     c[17] = 0x08;
                 },
                 capsule::Check::kBadHeaderSize},
        Breakage{"CapsuleSizeOneMore", [](Bytes &c) { c[24] = 0x01; }, capsule::Check::kBadCapsuleSize},
        Breakage{"ImageOffsetMoved", [](Bytes &c) { c[28] = 0x10; }, capsule::Check::kBadImageOffset},
        Breakage{"NoDigestTag", [](Bytes &c) { c[32] = 'X'; }, capsule::Check::kNoDigest},
        Breakage{"FlagsChanged", [](Bytes &c) { c[20] = 1; }, capsule::Check::kHeaderTampered},
        Breakage{"ImageDigestReplaced", [](Bytes &c) { c[40] ^= 0xFF; }, capsule::Check::kHeaderTampered},
        Breakage{"ReservedHeaderByteSet", [](Bytes &c) { c[0xFFF] = 1; }, capsule::Check::kHeaderTampered},
        Breakage{"FirstImageByteChanged", [](Bytes &c) { c[0x1000] ^= 1; }, capsule::Check::kImageTampered},
        Breakage{"LastImageByteChanged", [](Bytes &c) { c.back() ^= 0x80; }, capsule::Check::kImageTampered},
        Breakage{"TrailingBytesAfterTheCapsule", [](Bytes &c) { c.push_back(0); }, capsule::Check::kOk}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
