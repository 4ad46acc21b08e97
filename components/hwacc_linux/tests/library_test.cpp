// libHwacc.so of the real machine over a tree of ordinary files standing for
// "/" (HWACC_ROOT): what reached the files, what the caller got, what was
// logged and recorded. The library's state is made once per process, so each
// environment runs in one child process of this program (--child NAME).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <csignal>
#include <sched.h>
#include <sys/io.h>
#include <ucontext.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "include/hwacc.h"

extern char **environ;
// Takes seven register words in the order eax, ebx, ecx, edx, esi, edi, ebp. The port then
// replaces dx and the value al, as the Registers child shows.
extern "C" void HwaccOutWithRegisters(const uint32_t *words, uint32_t port, uint32_t value);

namespace {

namespace fs = std::filesystem;

// Both addresses are announced by the firmware tables that Tree::Board writes, and the memory file
// there is made long enough to reach them.
constexpr uint32_t kMailbox = 0x7FE00000;
constexpr uint32_t kFacs = 0x7FF02000;

// ---- the child: one environment, its results as "name value" lines ----

void Print(const char *name, unsigned long long value)
{
    // RunIn splits the output at white space and reads the value as hexadecimal, so a name must
    // not contain a space.
    std::printf("%s 0x%llX\n", name, value);
}

// The host's progress routine: takes the record by value.
void Progress(HwaccProgressRecord record)
{
    Print("progress_offset", record.offset);
    Print("progress_operation", record.operation);
}

// Runs on the described board with writes not enabled. The order of the calls matters: whether a
// write passes can depend on the index or the mailbox command written before it.
int MatchingBoard()
{
    // The upper three bytes are a marker: a one-byte read of 0x5A must leave 0xABCDEF5A.
    uint32_t value = 0xABCDEF00u;
    Print("status.port_byte", GetPortVal(0x295, &value, 1));
    Print("port_byte", value);
    Print("status.port_dword", GetPortVal(0xA10, &value, 4));
    Print("port_dword", value);

    SetPortVal(0x2E, 0x87, 1);
    Print("status.sio_dword", SetPortVal(0x2E, 0x87878787, 4)); // refused: the rows are byte writes
    SetPortVal(0x2F, 0x0B, 1); // refused: the index is not the device select
    Print("status.post", SetPortVal(0x80, 0x55, 1));
    // Now the last index is the device select, so the same 0x0B that was refused above goes
    // through.
    SetPortVal(0x2E, 0x07, 1);
    Print("status.device", SetPortVal(0x2F, 0x0B, 1));

    uint32_t msr[2] = {0, 0};
    Print("status.msr_read", Hwacc_ReadMSR(0x198, msr));
    Print("msr_read", uint64_t{msr[1]} << 32 | msr[0]);
    // Word 0 is the low half and word 1 the high half. Command 0x11 differs from the allowed read
    // 0x10 in a single bit and must be refused.
    uint32_t vfWrite[2] = {0, 0x80000011};
    Print("status.msr_vf_write", Hwacc_WriteMSR(0x150, vfWrite));
    uint32_t vfRead[2] = {0, 0x80000010};
    Print("status.msr_vf_read", Hwacc_WriteMSR(0x150, vfRead));

    // The mailbox: a write request's SMI is refused, a read request's passes.
    uintptr_t mailboxHandle = 0;
    // Address and length fill the table's mailbox row exactly, so this mapping is shared and the
    // writes below reach dev/mem.
    auto *block = static_cast<uint8_t *>(MapPhysToLin(kMailbox, 0x10000, &mailboxHandle));
    Print("mailbox_mapped", block != nullptr);
    if (block != nullptr) {
        const uint32_t writeCommand = 0x80000007, readCommand = 0x80000006;
        // The command word lies at offset 12 and is looked up when the SMI is asked for, so the
        // same port write is refused with 0x80000007 and passes with 0x80000006.
        std::memcpy(block + 12, &writeCommand, 4);
        Print("status.smi_write", SetPortVal(0xB2, 0x90, 1));
        std::memcpy(block + 12, &readCommand, 4);
        Print("status.smi_read", SetPortVal(0xB2, 0x90, 1));
        UnmapPhysicalMemory(mailboxHandle, block);
    }
    // Value 0x20 fits no row for this port, which takes only 0x90, so the write is refused
    // whatever the registers hold.
    HwaccRegisterImage flash = {{0, 0x7FD00000, 0, 0, 0, 0, 0}};
    Print("status.flash_smi", SetPortValReg(0xB2, 0x20, 1, flash));

    // Anything else is a private copy: what the caller writes stays here.
    uintptr_t romHandle = 0;
    // The address is not page-aligned, so the first byte is right only if the library adds the
    // offset 0x10 within the page.
    auto *rom = static_cast<uint8_t *>(MapPhysToLin(0xE0010, 16, &romHandle));
    Print("rom_mapped", rom != nullptr);
    if (rom != nullptr) {
        Print("rom_byte", rom[0]);
        rom[0] = 0xAA;
        Print("status.rom_unmap", UnmapPhysicalMemory(romHandle, rom));
    }
    // No mapping has handle 77; the trace shows it as 0x4D.
    Print("status.bad_unmap", UnmapPhysicalMemory(77, rom));

    uint32_t regs[4] = {};
    Print("status.cpuid", Hwacc_Cpuid(0, 0, regs));
    // For leaf 0, ebx holds the first four letters of the processor's vendor name, so it is not
    // zero.
    Print("cpuid_ebx", regs[1]);
    // The routine's address travels as an integer and the record by value. Offset 0x10000 and
    // operation 3 must come out at the other end in their own fields.
    HwaccProgressRecord record = {0x7FD00000, 0x10000, 0x1000, 0xABCD, 3};
    SEG32_CALLBACK(reinterpret_cast<uintptr_t>(&Progress), record);
    // Starts at 5 so that the parent can see a failed allocation set it to 0. The 4 MiB asked for
    // are twice the largest block.
    uintptr_t release = 5;
    Print("allocate_large", AllocatePhysMemory(4u << 20, &release));
    Print("release_large", release);
    return 0;
}

// Runs on a board whose name does not match: ports and MSRs fail, while memory can still be mapped
// as a private copy.
int OtherBoard()
{
    // The low byte of a failed read becomes 0xFF and the rest stays, which gives 0x123456FF.
    uint32_t value = 0x12345678u;
    Print("status.port_byte", GetPortVal(0x295, &value, 1));
    Print("port_byte", value);
    Print("status.sio", SetPortVal(0x2E, 0x87, 1));
    // The sevens must survive, since a failed MSR read leaves the caller's words alone.
    uint32_t msr[2] = {7, 7};
    Print("status.msr_read", Hwacc_ReadMSR(0x198, msr));
    Print("msr_low", msr[0]);
    uint32_t vfRead[2] = {0, 0x80000010};
    Print("status.msr_write", Hwacc_WriteMSR(0x150, vfRead));
    uintptr_t handle = 0;
    // These 24 bytes lie inside the 64-byte FACS row of the write table. On this board that must
    // not make the mapping shared, so the 0x02 written below stays in the process.
    auto *block = static_cast<uint8_t *>(MapPhysToLin(kFacs, 24, &handle));
    Print("facs_mapped", block != nullptr);
    if (block != nullptr) {
        Print("facs_byte", block[16]);
        block[16] = 0x02;
        UnmapPhysicalMemory(handle, block);
    }
    return 0;
}

// Runs on the described board with writes enabled, no MSR files and a memory device that cannot be
// mapped. Port 0x80 is the one the description lists, and 0x81 is its first neighbour outside.
int WritesEnabled()
{
    Print("status.post", SetPortVal(0x80, 0x55, 1));
    Print("status.outside", SetPortVal(0x81, 0x66, 1));
    uint32_t msr[2] = {0, 0};
    Print("status.msr_read", Hwacc_ReadMSR(0x198, msr));
    // Starts at 9 so that the parent can see the failed mapping reset it to 0.
    uintptr_t handle = 9;
    Print("map", reinterpret_cast<uintptr_t>(MapPhysToLin(0xE0000, 16, &handle)));
    Print("handle", handle);
    return 0;
}

// Runs without a board file: ports and MSRs fail, but mapping memory needs no description.
int NoDescription()
{
    uint32_t value = 0;
    Print("status.port_byte", GetPortVal(0x295, &value, 1));
    uint32_t msr[2] = {0, 0};
    Print("status.msr_read", Hwacc_ReadMSR(0x198, msr));
    uintptr_t handle = 0;
    Print("rom_mapped", MapPhysToLin(0xE0010, 16, &handle) != nullptr);
    return 0;
}

// The registers at the port instruction of a register-image write: the
// instruction faults (this process has no I/O permission, dropped first so
// nothing can reach the port), and the fault's context holds them.
void AtPortInstruction(int, siginfo_t *, void *context)
{
    const auto &registers = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
#if defined(__x86_64__)
    const int order[] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP};
#else
    const int order[] = {REG_EAX, REG_EBX, REG_ECX, REG_EDX, REG_ESI, REG_EDI, REG_EBP};
#endif
    // Seven values of at most 16 digits and a space each, plus the newline, take 120 characters.
    char text[200];
    int used = 0;
    for (int reg : order)
        used += std::snprintf(text + used, sizeof text - size_t(used), "%llX ",
                              static_cast<unsigned long long>(registers[reg]));
    text[used++] = '\n';
    (void)!write(1, text, size_t(used));
    // Returning would run the faulting instruction again. _exit ends the child at once with the
    // status of success.
    _exit(0);
}

int Registers()
{
    iopl(0);
    ioperm(0x80, 1, 0);
    struct sigaction action {};
    // SA_SIGINFO selects the three-argument handler, whose context holds the saved registers.
    action.sa_sigaction = &AtPortInstruction;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    // Each word repeats its own digit, so swapped registers show at once. Port 0x80 turns
    // 0x44444444 into 0x44440080, and value 0xA5 turns 0x11111111 into 0x111111A5.
    const uint32_t words[7] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777};
    HwaccOutWithRegisters(words, 0x80, 0xA5);
    return 3; // the instruction did not fault
}

// The tree's pagemap gives the pages within 256 MiB of a probe mapping
// frames from 0x7F000 on, so a block the library maps near it has a known
// physical address: 0x7F000000 plus its distance from the probe.
constexpr uint64_t kProbeFrame = 0x7F000;
// 65536 pages of 4096 bytes make 256 MiB, the reach of the table on each side of the probe.
constexpr size_t kWindowPages = 65536;

// Checks the library's block calls against a pagemap made for this process. The table must be
// written before AllocatePhysMemory, which reads it, and has to be made here because the addresses
// differ from run to run.
int Blocks(const std::string &root)
{
    constexpr size_t kBlock = 2u << 20;
    // Only the address is wanted. The mapping is released at once, and the library's block is
    // expected to land within the window around it.
    void *probe = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(probe, kBlock);
    const uint64_t probePage = reinterpret_cast<uintptr_t>(probe) / 4096;
    {
        std::vector<uint64_t> entries(2 * kWindowPages);
        // Bit 63 marks the page as present. Entry kWindowPages, in the middle, is the probe's own
        // page and gets frame 0x7F000.
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = uint64_t{1} << 63 | (kProbeFrame - kWindowPages + i);
        // This mode does not create a file, so the parent has to put one there first. The stream
        // closes with the enclosing braces, which puts the table into the file before the library
        // reads it.
        std::fstream pagemap(root + "/proc/self/pagemap", std::ios::in | std::ios::out | std::ios::binary);
        pagemap.seekp(std::streamoff((probePage - kWindowPages) * 8));
        pagemap.write(reinterpret_cast<const char *>(entries.data()), std::streamsize(entries.size() * 8));
    }
    uintptr_t release = 0;
    const uintptr_t physical = AllocatePhysMemory(0x10000, &release);
    Print("physical", physical);
    Print("release", release);
    uintptr_t handle = 0;
    auto *view = static_cast<uint8_t *>(MapPhysToLin(physical + 0x100, 0x100, &handle));
    // Turns the physical address back into a pointer: the probe plus the distance from 0x7F000000.
    // The arithmetic is signed because the block may lie below the probe.
    const auto *block = static_cast<uint8_t *>(probe) + (int64_t(physical) - int64_t(kProbeFrame * 4096));
    Print("own_view", view != nullptr && view == block + 0x100);
    if (view == nullptr)
        return 1;
    view[0] = 0x5C;
    uintptr_t again = 0;
    // This view starts 0x100 bytes before the first one, so its byte 0x100 is the 0x5C just
    // written through view[0].
    auto *second = static_cast<uint8_t *>(MapPhysToLin(physical, 0x200, &again));
    Print("seen_again", second != nullptr ? second[0x100] : 0);
    // 0xFF00 + 0x200 ends at 0x10100, past the 0x10000 bytes asked for. The request then falls
    // through to dev/mem, which this tree does not have.
    Print("outside_block", MapPhysToLin(physical + 0xFF00, 0x200, &again) != nullptr);
    UnmapPhysicalMemory(handle, view);
    FreePhysMemory(release);
    // The second call has nothing left to free and must be reported as an unknown block.
    FreePhysMemory(release);
    Print("after_free", MapPhysToLin(physical, 0x10, &again) != nullptr);
    Print("zero_size", AllocatePhysMemory(0, &release));
    return 0;
}

// The return value becomes the exit code: 0 for a finished scenario and 2 for an unknown name. The
// parent asserts 0 for all but the registers child.
int RunChild(const std::string &name)
{
    if (name == "blocks")
        return Blocks(std::getenv("HWACC_ROOT"));
    if (name == "registers")
        return Registers();
    if (name == "nodescription")
        return NoDescription();
    if (name == "matching")
        return MatchingBoard();
    if (name == "other")
        return OtherBoard();
    if (name == "writes")
        return WritesEnabled();
    return 2;
}

// ---- the parent: the tree, the child's run, what it left ----

// Processor numbers the child may run on (offline ones included).
unsigned Processors()
{
    // sysconf may return -1, which counts as one processor.
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    return configured > 0 ? unsigned(configured) : 1u;
}

// A folder in the temporary directory that stands for "/". It lives as long as the object, so a
// test must read the child's files before its Tree goes out of scope.
struct Tree {
    fs::path root;

    explicit Tree(const std::string &name)
        : root(fs::temp_directory_path() / ("hwacc-root-" + name + "-" + std::to_string(getpid())))
    {
        // Clears what an ended run with the same process id may have left.
        fs::remove_all(root);
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys/class/dmi/id");
        fs::create_directories(root / "sys/firmware/acpi/tables");
        fs::create_directories(root / "sys/bus/pci/devices/0000:00:1f.4");
    }
    ~Tree() { fs::remove_all(root); }

    // Overwrites bytes at an offset and keeps the rest of the file, creating or lengthening it as
    // needed. Writing past the end leaves a gap that reads as zeros, so even the memory file near
    // 2 GiB takes few calls to set up.
    void Put(const std::string &path, uint64_t offset, const std::vector<uint8_t> &bytes) const
    {
        const fs::path file = root / path;
        fs::create_directories(file.parent_path());
        // Opening for both input and output keeps the old content but fails when the file is
        // missing; the branch below creates it and opens it again.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        if (!out) {
            std::ofstream(file, std::ios::binary).close();
            out.open(file, std::ios::in | std::ios::out | std::ios::binary);
        }
        out.seekp(std::streamoff(offset));
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Replaces the whole file, unlike Put, and needs the folder to exist.
    void Text(const std::string &path, const std::string &text) const
    {
        std::ofstream(root / path) << text;
    }
    std::vector<uint8_t> Get(const std::string &path, uint64_t offset, size_t length) const
    {
        std::ifstream in(root / path, std::ios::binary);
        in.seekg(std::streamoff(offset));
        // Bytes past the end of the file, or of a missing file, come back as 0.
        std::vector<uint8_t> bytes(length, 0);
        in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(length));
        return bytes;
    }
    static std::vector<uint8_t> U32(uint32_t value)
    {
        // Lowest byte first: 0x1C002800 becomes 00 28 00 1C.
        return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    }

    // A board: identity, description, ACPI tables, SMBus base, the port and
    // memory files and an MSR file for every processor.
    void Board(const std::string &vendor, const std::string &name, bool devices) const
    {
        Text("sys/class/dmi/id/board_vendor", vendor + "\n");
        Text("sys/class/dmi/id/board_name", name + "\n");
        // The description names R5 whatever the arguments are, so the name passed to Board decides
        // whether the identity matches.
        Text("board.conf", "board_vendor = ZENT\nboard_name = MODEL TK77-B R5\nport = 0x80\n");
        std::vector<uint8_t> fadt(244, 0);
        std::memcpy(fadt.data(), "FACP", 4);
        Put("sys/firmware/acpi/tables/FACP", 0, fadt);
        // The ACPI standard puts the FACS address at offset 36 of this table, the SMI command port
        // at 48 and the PM1a event block at 56. The library's trace repeats all three on its
        // firmware line.
        Put("sys/firmware/acpi/tables/FACP", 36, U32(kFacs));
        Put("sys/firmware/acpi/tables/FACP", 48, U32(0xB2));
        Put("sys/firmware/acpi/tables/FACP", 56, U32(0x1800));
        // The mailbox address follows the name RAMB, lowest byte first, and the library has to
        // find it by that name.
        std::vector<uint8_t> dsdt = {'D', 'S', 'D', 'T', 0, 0, 0, 0, 0x08, 'R', 'A', 'M', 'B', 0x0C};
        const auto address = U32(kMailbox);
        dsdt.insert(dsdt.end(), address.begin(), address.end());
        Put("sys/firmware/acpi/tables/DSDT", 0, dsdt);
        // The low bit of this register marks an I/O address and is not part of it: 0xEFA1 stands
        // for base 0xEFA0.
        Put("sys/bus/pci/devices/0000:00:1f.4/config", 0x20, U32(0xEFA1));
        // One byte at the last offset makes the file cover all 65536 ports, with zeros where
        // nothing else is put.
        Put("dev/port", 0xFFFF, {0});
        Put("dev/port", 0x295, {0x5A});
        Put("dev/port", 0xA10, {0x11, 0x22, 0x33, 0x44});
        if (!devices)
            return;
        Put("dev/mem", 0xE0010, {'R', 'S', 'D', ' ', 'P', 'T', 'R', ' '});
        Put("dev/mem", kFacs + 16, {0});
        // The file must reach the end of the mailbox, because touching a mapped page that lies
        // wholly past the end of a file raises SIGBUS.
        Put("dev/mem", kMailbox + 0xFFFF, {0});
        for (unsigned cpu = 0; cpu < Processors(); ++cpu) {
            const std::string msr = "dev/cpu/" + std::to_string(cpu) + "/msr";
            Put(msr, 0x198, U32(0x1C002800));
            Put(msr, 0x19C, U32(0x88));
            Put(msr, 0x150, std::vector<uint8_t>(8, 0));
        }
    }
};

// What a child left behind. The exit code stays -1 if it could not be started and is 128 plus the
// signal number if a signal ended it.
struct ChildRun {
    std::map<std::string, unsigned long long> results;
    std::string log;    // standard error
    std::string record; // the trace file
    int exitCode = -1;
};

// A missing file reads as an empty string.
std::string ReadText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts this same program as a child with output and errors sent to files in the tree, waits for
// it, then parses what it left. A fresh process is needed for each environment because the library
// sets up its state once.
ChildRun RunIn(const Tree &tree, const std::string &name, const std::vector<std::string> &settings)
{
    const fs::path out = tree.root / "child.out", err = tree.root / "child.err", record = tree.root / "trace.txt";
    // The child gets only these variables and those in settings; nothing is inherited from the
    // test's own environment.
    std::vector<std::string> environment = {"HWACC_ROOT=" + tree.root.string(),
                                            "HWACC_BOARD=" + (tree.root / "board.conf").string(),
                                            "HWACC_RECORD=" + record.string()};
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char *> envp;
    // envp points into the strings themselves, so environment must not change from here until the
    // spawn.
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string(), flag = "--child", child = name;
    char *argv[] = {self.data(), flag.data(), child.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        // The files are read only after the child has ended, when its output is complete.
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::istringstream lines(ReadText(out));
    std::string key, value;
    while (lines >> key >> value)
        run.results[key] = std::stoull(value, nullptr, 16);
    run.log = ReadText(err);
    run.record = ReadText(record);
    return run;
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t count = 0;
    // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(RealMachineLibraryTest, DescribedBoardServesReadsAndOnlyTheWritesReadsNeed)
{
    const Tree tree("matching");
    tree.Board("ZENT", "MODEL TK77-B R5", true);
    const ChildRun run = RunIn(tree, "matching", {});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    // A copy, because operator[] may insert and so needs a map that is not const. A name the child
    // did not print reads as 0, which is why the exit code is asserted first.
    auto r = run.results;

    EXPECT_EQ(r["status.port_byte"], 1u);
    EXPECT_EQ(r["port_byte"], 0xABCDEF5Au) << "a byte read stores the byte only";
    EXPECT_EQ(r["port_dword"], 0x44332211u);
    EXPECT_EQ(r["status.post"], 0u);
    EXPECT_EQ(r["status.device"], 1u);
    EXPECT_EQ(r["status.sio_dword"], 0u);
    // 0x07 is the last index written and 0x0B the device number that passed. The zeros at 0x30 and
    // 0x31 show that the refused dword 0x87878787 did not arrive.
    EXPECT_EQ(tree.Get("dev/port", 0x2E, 4), (std::vector<uint8_t>{0x07, 0x0B, 0x00, 0x00}));
    EXPECT_EQ(tree.Get("dev/port", 0x80, 1), (std::vector<uint8_t>{0x00})) << "the POST code was refused";

    // The file offset is the register number, so reading 8 bytes at 0x198 also takes in the 0x88
    // put at 0x19C, which becomes the high half.
    EXPECT_EQ(r["msr_read"], 0x000000881C002800ull);
    EXPECT_EQ(r["status.msr_vf_write"], 0u);
    EXPECT_EQ(r["status.msr_vf_read"], 1u);
    // The write goes to the file of whichever processor it was made on, so all of them are
    // searched. Byte 4 is the lowest of the high half, where the command sits: 0x10 for the read,
    // 0x11 for the refused write.
    bool readCommandSomewhere = false;
    for (unsigned c = 0; c < Processors(); ++c) {
        const auto word = tree.Get("dev/cpu/" + std::to_string(c) + "/msr", 0x150, 8);
        EXPECT_NE(word[4], 0x11) << "the refused write reached processor " << c;
        readCommandSomewhere |= word == std::vector<uint8_t>{0, 0, 0, 0, 0x10, 0, 0, 0x80};
    }
    EXPECT_TRUE(readCommandSomewhere);

    EXPECT_EQ(r["mailbox_mapped"], 1u);
    EXPECT_EQ(tree.Get("dev/mem", kMailbox + 12, 4), Tree::U32(0x80000006)) << "the block reached memory";
    EXPECT_EQ(r["status.smi_write"], 0u);
    EXPECT_EQ(r["status.smi_read"], 1u);
    EXPECT_EQ(r["status.flash_smi"], 0u);
    // Were the flash request let through, 0x20 would stand here instead of the 0x90 of the mailbox
    // read.
    EXPECT_EQ(tree.Get("dev/port", 0xB2, 1), (std::vector<uint8_t>{0x90}));

    EXPECT_EQ(r["rom_byte"], uint8_t('R'));
    EXPECT_EQ(tree.Get("dev/mem", 0xE0010, 1), (std::vector<uint8_t>{'R'})) << "a private copy reached memory";
    EXPECT_EQ(r["status.rom_unmap"], 1u);
    EXPECT_EQ(r["status.bad_unmap"], 0u);
    EXPECT_EQ(r["status.cpuid"], 1u);
    EXPECT_NE(r["cpuid_ebx"], 0u);
    EXPECT_EQ(r["progress_offset"], 0x10000u);
    EXPECT_EQ(r["progress_operation"], 3u);
    EXPECT_EQ(r["allocate_large"], 0u);
    EXPECT_EQ(r["release_large"], 0u);

    EXPECT_TRUE(Contains(run.log, "hwacc: SetPortVal port 0x80 value 0x55 refused: writes are not enabled"))
        << run.log;
    EXPECT_TRUE(Contains(run.log, "hwacc: Hwacc_WriteMSR MSR 0x150 value 0x8000001100000000 refused"));
    EXPECT_TRUE(Contains(run.log, "hwacc: AllocatePhysMemory 4194304 bytes: size 4194304 not served"));

    const std::string &t = run.record;
    // Searching backwards from position 0 can match only there, so this tests that the trace
    // starts with the text.
    EXPECT_EQ(t.rfind("# hwacc trace 1\n# machine real\n# root " + tree.root.string() + "\n", 0), 0u) << t;
    EXPECT_TRUE(Contains(t, "# identity found \"ZENT\" \"MODEL TK77-B R5\", the described board\n# writes not "
                            "enabled\n# firmware: SMBus 0xEFA0, PM1a 0x1800, SMI command 0xB2, FACS 0x7FF02000, "
                            "mailbox 0x7FE00000\n"))
        << t;
    // The newlines at both ends tie an entry to a whole line. The callback's line is split in two
    // because the routine's address between the halves varies, and its five fields are filled up
    // to seven words with zeros.
    for (const char *line : {
             "\nGetPortVal addr=0x295 width=1 value=0x5A length=0\n",
             "\nGetPortVal addr=0xA10 width=4 value=0x44332211 length=0\n",
             "\nSetPortVal addr=0x2E width=1 value=0x87 length=0\n",
             "\nSetPortVal addr=0x2F width=1 value=0xB length=0 failed # refused: writes are not enabled\n",
             "\nHwacc_ReadMSR addr=0x198 width=8 value=0x881C002800 length=0\n",
             "\nHwacc_WriteMSR addr=0x150 width=8 value=0x8000001000000000 length=0\n",
             "\nMapPhysToLin addr=0x7FE00000 width=0 value=0x1 length=65536\n",
             "\nSetPortVal addr=0xB2 width=1 value=0x90 length=0 failed # refused: writes are not enabled\n",
             "\nSetPortVal addr=0xB2 width=1 value=0x90 length=0\n",
             "\nUnmapPhysicalMemory addr=0x7FE00000 width=0 value=0x1 length=65536\n",
             "\nSetPortValReg addr=0xB2 width=1 value=0x20 length=0 words=00000000,7FD00000,00000000,00000000,"
             "00000000,00000000,00000000 failed # refused: writes are not enabled\n",
             "\nMapPhysToLin addr=0xE0010 width=0 value=0x1 length=16 # private copy\n",
             "\nSEG32_CALLBACK addr=0x", " width=0 value=0x0 length=0 words=7FD00000,00010000,00001000,0000ABCD,"
             "00000003,00000000,00000000\n",
             "\nUnmapPhysicalMemory addr=0x0 width=0 value=0x4D length=0 failed # unknown mapping\n",
             "\nAllocatePhysMemory addr=0x0 width=0 value=0x0 length=4194304 failed # size 4194304 not served "
             "(1 to 2097152 bytes)\n",
         }) {
        EXPECT_TRUE(Contains(t, line)) << line << "in\n" << t;
    }
}

// Writes are asked for in the environment, yet the mismatch wins: ports and MSRs fail, and the
// trace says writes are not enabled.
TEST(RealMachineLibraryTest, OtherBoardGetsNoPortOrMsrButReadOnlyMemory)
{
    const Tree tree("other");
    tree.Board("ZENT", "MODEL TK77-B R4", true);
    // Replaces the 0 that Board put there, so the byte the child reads and the 0x02 it writes can
    // be told apart.
    tree.Put("dev/mem", kFacs + 16, {0x01});
    const ChildRun run = RunIn(tree, "other", {"HWACC_ALLOW_WRITES=1"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    auto r = run.results;
    EXPECT_EQ(r["status.port_byte"], 0u);
    EXPECT_EQ(r["port_byte"], 0x123456FFu) << "a failed byte read reads a floating bus";
    EXPECT_EQ(r["status.sio"], 0u);
    EXPECT_EQ(tree.Get("dev/port", 0x2E, 1), (std::vector<uint8_t>{0}));
    EXPECT_EQ(r["status.msr_read"], 0u);
    EXPECT_EQ(r["msr_low"], 7u);
    EXPECT_EQ(r["status.msr_write"], 0u);
    EXPECT_EQ(r["facs_mapped"], 1u);
    EXPECT_EQ(r["facs_byte"], 1u);
    EXPECT_EQ(tree.Get("dev/mem", kFacs + 16, 1), (std::vector<uint8_t>{0x01})) << "the mapping was shared";
    // Four port and MSR calls fail in the child, but the reason goes to standard error once.
    EXPECT_EQ(Count(run.log, "hwacc: no port or MSR access: not the described board: found \"ZENT\" \"MODEL "
                             "TK77-B R4\", expected \"ZENT\" \"MODEL TK77-B R5\"\n"),
              1u)
        << run.log;
    EXPECT_TRUE(Contains(run.record, "# writes not enabled\n"));
    EXPECT_TRUE(Contains(run.record, "\nSetPortVal addr=0x2E width=1 value=0x87 length=0 failed # unavailable: "
                                     "not the described board: found"));
    EXPECT_TRUE(Contains(run.record, "\nGetPortVal addr=0x295 width=1 value=0xFF length=0 failed # unavailable"));
}

TEST(RealMachineLibraryTest, WritesEnabledPassInsideTheDescriptionAndMissingDevicesFailLogged)
{
    const Tree tree("writes");
    tree.Board("ZENT", "MODEL TK77-B R5", false);
    // A memory device the kernel cannot map.
    ASSERT_EQ(mkfifo((tree.root / "dev/mem").c_str(), 0600), 0);
    const ChildRun run = RunIn(tree, "writes", {"HWACC_ALLOW_WRITES=1"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    auto r = run.results;
    EXPECT_EQ(r["status.post"], 1u);
    EXPECT_EQ(r["status.outside"], 0u);
    // The second byte is port 0x81, untouched because that write was refused.
    EXPECT_EQ(tree.Get("dev/port", 0x80, 2), (std::vector<uint8_t>{0x55, 0x00}));
    EXPECT_EQ(r["status.msr_read"], 0u);
    EXPECT_EQ(r["map"], 0u);
    EXPECT_EQ(r["handle"], 0u);
    EXPECT_TRUE(Contains(run.log, "hwacc: SetPortVal port 0x81 value 0x66 refused: outside the board description"))
        << run.log;
    EXPECT_TRUE(Contains(run.log, "/msr: msr module not loaded: modprobe msr")) << run.log;
    EXPECT_TRUE(Contains(run.log, "hwacc: MapPhysToLin 16 bytes at physical 0xE0000 refused: mmap of " +
                                      (tree.root / "dev/mem").string() + ": No such device"))
        << run.log;
    EXPECT_TRUE(Contains(run.record, "# writes enabled\n"));
    EXPECT_TRUE(Contains(run.record, "\nMapPhysToLin addr=0xE0000 width=0 value=0x0 length=16 failed # "));
}

TEST(RealMachineLibraryTest, RegisterImageIsInTheRegistersAtThePortInstruction)
{
    const Tree tree("registers");
    // The child ends inside its signal handler, so its output file alone is compared.
    RunIn(tree, "registers", {});
    const std::string seen = ReadText(tree.root / "child.out");
    EXPECT_EQ(seen, "111111A5 22222222 33333333 44440080 55555555 66666666 77777777 \n")
        << "eax (value in al), ebx, ecx, edx (port in dx), esi, edi, ebp";
}

TEST(RealMachineLibraryTest, BlocksHaveTheirPagemapAddressAndAreSeenThroughTheirOwnView)
{
    const Tree tree("blocks");
    // Creates the file so that the child can open it for update and fill in its own pages.
    tree.Put("proc/self/pagemap", 0, {0});
    // No memory device: a view of a block never opens one.
    const ChildRun run = RunIn(tree, "blocks", {});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    auto r = run.results;
    const uint64_t physical = r["physical"];
    EXPECT_EQ(physical % 4096, 0u);
    // The window runs from frame 0x6F000 up to, but not including, 0x8F000, which is 0x6F000000 to
    // 0x8F000000 in bytes.
    EXPECT_GE(physical, (kProbeFrame - kWindowPages) * 4096);
    EXPECT_LT(physical, (kProbeFrame + kWindowPages) * 4096);
    EXPECT_NE(r["release"], 0u);
    EXPECT_EQ(r["own_view"], 1u);
    EXPECT_EQ(r["seen_again"], 0x5Cu);
    EXPECT_EQ(r["outside_block"], 0u) << "0x10000 bytes were asked for";
    EXPECT_EQ(r["after_free"], 0u);
    EXPECT_EQ(r["zero_size"], 0u);
    char line[120];
    std::snprintf(line, sizeof line, "\nAllocatePhysMemory addr=0x%llX width=0 value=0x1 length=65536\n",
                  static_cast<unsigned long long>(physical));
    EXPECT_TRUE(Contains(run.record, line)) << line << run.record;
    std::snprintf(line, sizeof line, "\nFreePhysMemory addr=0x%llX width=0 value=0x1 length=65536\n",
                  static_cast<unsigned long long>(physical));
    EXPECT_TRUE(Contains(run.record, line)) << line << run.record;
    // The second free has no block to look up, so the address and length are 0 and only the
    // handle, 1, is known.
    EXPECT_TRUE(Contains(run.record, "\nFreePhysMemory addr=0x0 width=0 value=0x1 length=0 failed # unknown block\n"));
    EXPECT_TRUE(Contains(run.log, "hwacc: FreePhysMemory 0x1: unknown block")) << run.log;
    EXPECT_TRUE(Contains(run.log, "hwacc: AllocatePhysMemory 0 bytes: size 0 not served")) << run.log;
}

TEST(RealMachineLibraryTest, NoDescriptionMeansNoPortOrMsrAndSaysWhy)
{
    const Tree tree("nodescription");
    tree.Board("ZENT", "MODEL TK77-B R5", true);
    fs::remove(tree.root / "board.conf");
    const ChildRun run = RunIn(tree, "nodescription", {"HWACC_ALLOW_WRITES=1"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    auto r = run.results;
    EXPECT_EQ(r["status.port_byte"], 0u);
    EXPECT_EQ(r["status.msr_read"], 0u);
    EXPECT_EQ(r["rom_mapped"], 1u);
    // Compares the whole log: the port and MSR calls both fail, but the reason appears once and
    // the successful mapping adds nothing.
    EXPECT_EQ(run.log, "hwacc: no port or MSR access: no board description: " + (tree.root / "board.conf").string() +
                           ": No such file or directory\n");
    EXPECT_TRUE(Contains(run.record, "\nHwacc_ReadMSR addr=0x198 width=8 value=0x0 length=0 failed # unavailable: no "
                                     "board description: "));
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the test framework starts, so a child runs its one scenario and none of the
    // tests.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
