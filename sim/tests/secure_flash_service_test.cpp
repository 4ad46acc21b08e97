// The secure-flash service driven from the caller's side: the "ASFH"
// descriptor, the policy answer, chunk loads and the verification of the
// capsule the firmware assembled.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/tests/firmware_requests.h"
#include "sim/core/profile.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/secure_flash/secure_flash_service.h"
#include "sim/devices/smi/smi_dispatcher.h"
#include "capsule/capsule_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::SecureFlashOutcome;
namespace fr = firmware_requests;

// The integer the DSDT names name (the firmware's descriptor address), or 0.
std::uint32_t DsdtName(const char *name)
{
    // Follows the path an ACPI client takes: the 32-bit DSDT pointer at offset 40 of the FACP
    // table, then the DSDT's own length at offset 4 of its header.
    auto &memory = fr::Memory();
    const std::uint32_t dsdt = memory.Read32(0x7FF01000 + 40);
    const Bytes table = memory.Read(dsdt, memory.Read32(dsdt + 4));
    // Searches the raw bytes for a name object: 0x08, four name characters, one prefix byte that
    // is skipped, and four bytes of integer, lowest first. That makes ten bytes, hence the loop
    // bound.
    for (std::size_t i = 0; i + 10 <= table.size(); ++i) {
        if (table[i] == 0x08 && std::equal(name, name + 4, table.begin() + i + 1)) {
            // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by
            // 24 would reach the sign bit of an int.
            return table[i + 6] | table[i + 7] << 8 | table[i + 8] << 16 |
                   static_cast<std::uint32_t>(table[i + 9]) << 24;
        }
    }
    return 0;
}

class SecureFlashServiceTest : public BoardTest {
protected:
    // Looked up on each call, so it follows the board that the latest Configure or Reset set up.
    sim::SecureFlashService &Service() { return TheBoard().Get<sim::SecureFlashService>(); }
    // A capsule of the installed flash.
    Bytes Capsule() { return capsule::MakeCapsule(TheBoard().Get<sim::FlashChip>().Bytes()); }
    std::vector<SecureFlashOutcome> Outcomes()
    {
        std::vector<SecureFlashOutcome> out;
        for (const auto &record : Service().Log().Records()) {
            out.push_back(record.outcome);
        }
        return out;
    }
};

TEST_F(SecureFlashServiceTest, DsdtNamesTheDescriptorOfItsBuffers)
{
    const std::uint32_t descriptor = DsdtName("ASFH");
    ASSERT_EQ(descriptor, 0x7FC00000u);
    auto &memory = fr::Memory();
    // Six buffer pointers at descriptor offsets 8 to 28 in steps of 4. The last ends at byte 32,
    // the descriptor size used in the spans below.
    const std::uint32_t expected[] = {0x7FC10000, 0x7FC01000, 0x7FC02000, 0x7FC03000, 0x7FC30000, 0x7FC04000};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(memory.Read32(descriptor + 8 + 4 * i), expected[i]) << "offset " << 8 + 4 * i;
    }
    // Every buffer clear of the others, the ACPI tables, the mailbox and the flash.
    struct Span {
        // 64 bits wide because the flash span ends at 0xFE800000 + 0x1800000 = 0x100000000, which
        // would wrap to 0 in 32 bits.
        std::uint64_t base, size;
    };
    const Span spans[] = {{0x7FC00000, 32},      {0x7FC10000, 0x20000}, {0x7FC01000, 17},
                          {0x7FC02000, 512},     {0x7FC03000, 256},     {0x7FC30000, 0x10000},
                          {0x7FC04000, 256},     {0x7FC80000, 24},      {0x7FC81000, 128},
                          {0x7FC82000, 128},     {0x7FC83000, 512},     {0x7FCA0000, 0x20000},
                          {0x7FE00000, 0x10000}, {0x7FF00000, 0x5000},  {0xFE800000, 0x1800000}};
    for (const auto &a : spans) {
        for (const auto &b : spans) {
            if (&a != &b) {
                // Half-open ranges overlap when each begins before the other ends, so spans that
                // merely touch pass.
                EXPECT_FALSE(a.base < b.base + b.size && b.base < a.base + a.size)
                    << std::hex << a.base << " overlaps " << b.base;
            }
        }
    }
}

TEST_F(SecureFlashServiceTest, PolicyIsInForceUnlessTheProfileOrAFaultRemovesIt)
{
    EXPECT_TRUE(fr::AskPolicy());
    // The window counts from the moment of arming: the query already made is not included, and the
    // next one is call 1.
    Service().Faults().AnswerNoPolicy(sim::CallWindow::At(1));
    EXPECT_FALSE(fr::AskPolicy()) << "fault";
    EXPECT_TRUE(fr::AskPolicy()) << "only the first query after arming";
    EXPECT_THAT(Outcomes(),
                ::testing::ElementsAre(SecureFlashOutcome::kPolicyInForce, SecureFlashOutcome::kNoPolicy,
                                       SecureFlashOutcome::kPolicyInForce));

    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "secureFlash": { "policy": false } })"));
    TheBoard().SetStrict(true);
    EXPECT_FALSE(fr::AskPolicy());
    const Bytes capsule = Capsule();
    // LoadCapsule returns the number of chunks the service took, so 0 means that the first was
    // already refused.
    EXPECT_EQ(fr::LoadCapsule(capsule), 0u) << "no chunk is taken without a policy";
    EXPECT_NE(fr::Verify(4), 0);
    EXPECT_FALSE(Service().FlashAuthorised());
    EXPECT_THAT(TheBoard().TakeErrors(), ::testing::ElementsAre(::testing::HasSubstr("no policy in force")));
}

TEST_F(SecureFlashServiceTest, LoadedCapsuleIsVerifiedForEitherFlashType)
{
    const Bytes capsule = Capsule();
    EXPECT_EQ(fr::LoadCapsule(capsule), 385u);
    const capsule::CapsuleLoad &loaded = Service().Loaded();
    EXPECT_EQ(loaded.Size(), capsule.size());
    EXPECT_TRUE(std::equal(loaded.Header().begin(), loaded.Header().end(), capsule.begin()));
    ASSERT_NE(loaded.ImageDigest(), nullptr);
    EXPECT_EQ(*loaded.ImageDigest(), capsule::Sha256(std::span<const std::uint8_t>(capsule).subspan(0x1000)))
        << "the image as loaded";
    const auto &chunks = Service().Log().Records();
    ASSERT_EQ(chunks.size(), 385u);
    EXPECT_EQ(chunks.back().offset, 0x1800000u);
    EXPECT_EQ(chunks.back().length, 0x1000u) << "the last chunk is the rest";
    EXPECT_EQ(chunks.back().request, 0x7FC03000u) << "from register words 1 and 2";

    for (std::uint8_t type : {std::uint8_t{2}, std::uint8_t{4}}) {
        EXPECT_EQ(fr::Verify(type), 0) << int{type};
        EXPECT_TRUE(Service().FlashAuthorised());
        EXPECT_EQ(Service().AuthorisedType(), type);
        EXPECT_EQ(Service().Log().Records().back().check, capsule::Check::kOk);
    }

    // A load over the verified one that changes a byte is checked anew;
    // the same capsule loaded again passes again.
    Bytes tampered = capsule;
    tampered[0x900123] ^= 0x01;
    fr::LoadCapsule(tampered);
    EXPECT_EQ(fr::Verify(4), 1);
    EXPECT_EQ(Service().Log().Records().back().check, capsule::Check::kImageTampered);
    fr::LoadCapsule(capsule);
    EXPECT_EQ(fr::Verify(4), 0);
    EXPECT_EQ(Service().Log().Records().back().check, capsule::Check::kOk);
}

TEST_F(SecureFlashServiceTest, TamperedTruncatedOrMisdescribedCapsulesAreRefused)
{
    struct Case {
        const char *name;
        std::uint32_t tamperAt; // capsule byte flipped before loading (0: none)
        std::uint32_t chunksLeftOut;
        std::uint8_t type;
        std::uint32_t size;
        std::uint32_t word;
        SecureFlashOutcome outcome;
        // Empty when the request itself is malformed, since the capsule is then not examined at
        // all.
        std::optional<capsule::Check> check;
    };
    const Case cases[] = {
        {"image byte changed", 0x900123, 0, 4, 0x1801000, 7, SecureFlashOutcome::kRejected,
         capsule::Check::kImageTampered},
        {"header digest changed", 80, 0, 2, 0x1801000, 7, SecureFlashOutcome::kRejected,
         capsule::Check::kHeaderTampered},
        {"last chunk not loaded", 0, 1, 4, 0x1801000, 7, SecureFlashOutcome::kRejected,
         capsule::Check::kTooShort},
        {"size one short", 0, 0, 4, 0x1800FFF, 7, SecureFlashOutcome::kRejected, capsule::Check::kTooShort},
        {"unknown flash type", 0, 0, 3, 0x1801000, 7, SecureFlashOutcome::kBadRequest, std::nullopt},
        {"word 7 missing", 0, 0, 4, 0x1801000, 6, SecureFlashOutcome::kBadRequest, std::nullopt},
    };
    const Bytes good = Capsule();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh service, without the capsule or the authorisation of the case
        // before.
        TheBoard().Reset();
        TheBoard().SetStrict(true);
        Bytes capsule = good;
        if (c.tamperAt != 0) {
            capsule[c.tamperAt] ^= 0x01;
        }
        // Leaving out one 0x1000 block removes exactly the short last chunk. The min keeps the
        // unsigned subtraction from wrapping.
        capsule.resize(capsule.size() - std::min<std::size_t>(capsule.size(), c.chunksLeftOut * 0x1000));
        fr::LoadCapsule(capsule);
        // Where the capsule is intact this request is accepted first, so that the refusal on the
        // next line has an acceptance to withdraw.
        EXPECT_EQ(fr::Verify(4), c.tamperAt == 0 && c.chunksLeftOut == 0 ? 0 : 1) << "the plain request";
        EXPECT_EQ(fr::Verify(c.type, c.size, c.word), 1);
        EXPECT_FALSE(Service().FlashAuthorised()) << "a refusal also withdraws an earlier acceptance";
        // The newest record belongs to the second Verify, the one with the case's own type, size
        // and word.
        const auto &record = Service().Log().Records().back();
        EXPECT_EQ(record.outcome, c.outcome);
        EXPECT_EQ(record.check, c.check);
        TheBoard().TakeErrors();
    }
}

TEST_F(SecureFlashServiceTest, ChunksOutOfOrderOrRefusedByAFaultKeepStatusOne)
{
    const Bytes capsule = Capsule();
    const std::span<const std::uint8_t> bytes(capsule);
    // Chunks have to arrive in sequence from offset 0, so one for 0x20000 is refused while nothing
    // is loaded.
    EXPECT_EQ(fr::LoadChunk(bytes.subspan(0x20000, 0x10000), 0x20000), 1) << "nothing before it";
    EXPECT_THAT(TheBoard().TakeErrors(), ::testing::ElementsAre(::testing::HasSubstr("out of order")));
    EXPECT_EQ(fr::LoadChunk(bytes.subspan(0, 0x10000), 0), 0);
    // The offset is the one expected next, so only the length, one byte over 0x10000, can be the
    // reason for the refusal.
    EXPECT_EQ(fr::LoadChunk(bytes.subspan(0x10000, 0x10001), 0x10000), 1) << "longer than a chunk";
    TheBoard().TakeErrors();

    // The single chunks sent above do not count towards the third call, as the window opens here.
    Service().Faults().RefuseChunks(sim::CallWindow::At(3));
    EXPECT_EQ(fr::LoadCapsule(capsule), 2u) << "the third chunk is refused";
    // The fault is the newest record, which shows that loading stops at the first refused chunk.
    EXPECT_EQ(Service().Log().Records().back().outcome, SecureFlashOutcome::kRefusedByFault);
    EXPECT_NE(fr::Verify(4), 0) << "only two chunks were taken";

    EXPECT_EQ(fr::LoadCapsule(capsule), 385u) << "a new load from offset 0 starts over";
    Service().Faults().RefuseVerifications(sim::CallWindow::At(1));
    EXPECT_EQ(fr::Verify(4), 1);
    EXPECT_EQ(Service().Log().Records().back().outcome, SecureFlashOutcome::kRefusedByFault);
    // Nothing was loaded again in between, so a verification refused by a fault does not discard
    // the capsule.
    EXPECT_EQ(fr::Verify(4), 0);
}

TEST_F(SecureFlashServiceTest, RequestWithoutRegisterImageIsAnError)
{
    // Writes the command byte straight to the port, skipping the register image in which a request
    // passes its arguments. The attempt must still be logged, with an outcome of its own.
    SetPortVal(0xB2, 0x1E, 1);
    EXPECT_THAT(TheBoard().TakeErrors(),
                ::testing::ElementsAre(::testing::HasSubstr("without a register image")));
    EXPECT_EQ(Service().Log().Records().back().outcome, SecureFlashOutcome::kNoRegisters);
}

TEST_F(SecureFlashServiceTest, ProfileAnnouncesOtherAddressesOrNoDescriptor)
{
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "secureFlash": { "descriptor": "0x7FB00000", "chunkBuffer": 0 } })"));
    EXPECT_EQ(DsdtName("ASFH"), 0x7FB00000u);
    // Offset 24 is the fifth pointer, 8 + 4 * 4. Setting it to 0 changes neither the descriptor's
    // own address nor the pointer at offset 8.
    EXPECT_EQ(fr::Memory().Read32(0x7FB00000 + 24), 0u) << "the firmware announces no chunk buffer";
    EXPECT_EQ(fr::Memory().Read32(0x7FB00000 + 8), 0x7FC10000u);

    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "acpi": { "dsdt": { "omitNames": [ "ASFH" ] } } })"));
    EXPECT_EQ(DsdtName("ASFH"), 0u);
    // Another name is still found, so the 0 above comes from the omitted entry and not from an
    // unreadable table.
    EXPECT_EQ(DsdtName("ANVM"), 0x7FC80000u);
}

} // namespace
