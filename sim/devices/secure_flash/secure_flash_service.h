// The firmware's secure-flash service on the SMI command port: a policy
// query (0x1E), capsule chunk loads (0x1D) and the verification of the
// capsule it assembled from them (0x1F); the request's physical address is
// in register words 1 (low) and 2 (high). Its buffers, and the flash
// service's data buffer and command block, are announced by a 32-byte
// descriptor that the DSDT names "ASFH":
//   0 "$ASFH" and a version (firmware's own), 8 flash data buffer
//   (0x20000), 12 flash command block (17), 16 policy buffer (512),
//   20 chunk request (256), 24 chunk buffer (0x10000), 28 verify request (256).
//
// Chunk request: 0 u64 chunk address, 8 u32 offset in the capsule, 12 u32
// length (at most 0x10000), 16 u8 status (0: taken). A chunk at offset 0
// starts a new capsule; later ones must follow on. Verify request: 0 u8
// type (2: the firmware flashes, 4: the caller flashes), 1 u32 7, 21 u32
// capsule size, 29 u8 status (0: accepted). The firmware checks what it
// assembled (capsule_format.h) over the size the request gives, from the
// header it keeps and the image digest it took as the chunks came in; an
// accepted verification lets the flash service erase and write until the
// flash sequence ends.
#ifndef SIM_DEVICES_SECURE_FLASH_SECURE_FLASH_SERVICE_H
#define SIM_DEVICES_SECURE_FLASH_SECURE_FLASH_SERVICE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/faults.h"
#include "capsule/capsule_format.h"

namespace sim {

struct Machine;
struct SmiContext;

// The descriptor's address and the buffer addresses it announces (a
// profile may announce 0 for any of them).
struct SecureFlashLayout {
    std::uint32_t descriptor = 0x7FC00000;
    std::uint32_t dataBuffer = 0x7FC10000;
    std::uint32_t commandBlock = 0x7FC01000;
    std::uint32_t policyBuffer = 0x7FC02000;
    std::uint32_t chunkRequest = 0x7FC03000;
    std::uint32_t chunkBuffer = 0x7FC30000;
    std::uint32_t verifyRequest = 0x7FC04000;
};

struct SecureFlashConfig {
    bool policy = true; // a secure-flash policy is in force
    SecureFlashLayout layout;
};

void ParseSecureFlashSection(SecureFlashConfig &config, const nlohmann::json &value,
                             const std::string &where);

enum class SecureFlashOutcome : std::uint8_t {
    kPolicyInForce,
    kNoPolicy, // the query answered that none is in force
    kChunkTaken,
    kChunkRefused, // out of order, too long, past the capsule, or no policy
    kAccepted,
    kRejected,    // the capsule failed its check (see check)
    kBadRequest,  // a verify request of an unknown type or without the word 7
    kNoRegisters, // a plain port write: no request address
    kRefusedByFault,
};

std::string_view SecureFlashOutcomeName(SecureFlashOutcome outcome);

struct SecureFlashRecord {
    std::uint64_t timeMs = 0;
    std::uint8_t command = 0;
    std::uint64_t request = 0; // physical address from words 1 and 2
    SecureFlashOutcome outcome = SecureFlashOutcome::kNoRegisters;
    std::uint32_t offset = 0;            // chunk
    std::uint32_t length = 0;            // chunk
    std::uint8_t type = 0;               // verify
    std::uint32_t size = 0;              // verify
    std::optional<capsule::Check> check; // verify: what the check found
};

class SecureFlashFaults {
public:
    // The policy queries in window answer that no policy is in force.
    void AnswerNoPolicy(CallWindow window = CallWindow::Always()) { noPolicy_ = CountedFault(window); }
    // The chunk loads in window are refused (status left at 1).
    void RefuseChunks(CallWindow window = CallWindow::Always()) { chunks_ = CountedFault(window); }
    // The verifications in window are refused whatever the capsule holds.
    void RefuseVerifications(CallWindow window = CallWindow::Always()) { verify_ = CountedFault(window); }

    bool NoPolicy() { return noPolicy_.Hit(); }
    bool ChunkRefused() { return chunks_.Hit(); }
    bool VerificationRefused() { return verify_.Hit(); }

private:
    CountedFault noPolicy_, chunks_, verify_;
};

class SecureFlashService : public Device {
public:
    static constexpr std::uint8_t kChunkCommand = 0x1D;
    static constexpr std::uint8_t kPolicyCommand = 0x1E;
    static constexpr std::uint8_t kVerifyCommand = 0x1F;
    static constexpr std::uint32_t kDescriptorSize = 32;
    static constexpr std::uint32_t kChunkSize = 0x10000;

    SecureFlashService(Machine &machine, const SecureFlashConfig &config);

    nlohmann::ordered_json Describe() const override;

    const SecureFlashLayout &Layout() const { return layout_; }
    bool PolicyInForce() const { return policy_; }
    // Whether the flash service may erase and write: a verification was
    // accepted since the last end of a flash sequence.
    bool FlashAuthorised() const { return authorised_; }
    // Type of the accepted verification (2 or 4); 0 when none.
    std::uint8_t AuthorisedType() const { return authorisedType_; }
    // The flash sequence ended: the next writes need a new verification.
    void EndAuthorisation();
    // The capsule loaded so far (from offset 0 on).
    const capsule::CapsuleLoad &Loaded() const { return load_; }

    SecureFlashFaults &Faults() { return faults_; }
    TransactionLog<SecureFlashRecord> &Log() { return log_; }

private:
    void Handle(const SmiContext &context);
    void Policy(SecureFlashRecord &record);
    void Chunk(SecureFlashRecord &record);
    void Verify(SecureFlashRecord &record);

    Machine &machine_;
    bool policy_;
    SecureFlashLayout layout_;
    capsule::CapsuleLoad load_;
    std::vector<std::uint8_t> chunk_; // a chunk as read from the caller's buffer
    std::uint32_t loaded_ = 0;
    bool authorised_ = false;
    std::uint8_t authorisedType_ = 0;
    SecureFlashFaults faults_;
    TransactionLog<SecureFlashRecord> log_;
};

} // namespace sim

#endif
