// Cost of the simulated board itself, through the Hwacc operations the
// product calls: a port read and write, an MSR read, a map and unmap of a
// page and of 64 KiB (plain memory and the variable mailbox's buffer), of a
// PCI configuration page and of the page inside the flash window a load
// maps, one variable-mailbox request and its SMI alone, a debug-output
// line, and a load of the plug-in beside a bare load of an empty library
// with the same needed libraries, the two alternated in one process. The
// load's counters give what it asked of the board, by kind; the board's
// share of a load (BM_LoadSimulatorShare, "simulator_us" and per function)
// is timed around each call: this program exports its own Hwacc and
// OS-service functions, so the plug-in calls them, and each times the real
// one (found past this program) while metering is on. Off, they add a
// check and a call to this program's own calls of them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <algorithm>

#include "include/hwacc.h"
#include "include/itemhub_host.h"
#include "include/kernel32.h"
#include "items/framework/firmware_variables.h"
#include "platform/firmware_variable.h"
#include "sim/core/board.h"
#include "sim/core/utf16.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/smi/smi_dispatcher.h"

namespace {

// The time spent in the board's operations while metering is on, less
// what reading the clock adds to each (measured once).
struct Meter {
    struct Function {
        const char *name = nullptr;
        std::uint64_t calls = 0;
        std::chrono::steady_clock::duration spent{};
    };
    bool on = false;
    std::chrono::steady_clock::duration clockCost{};
    Function functions[16]{};
    std::size_t count = 0;

    Function &Of(const char *name)
    {
        functions[count].name = name;
        return functions[count++];
    }
    void Clear()
    {
        for (std::size_t i = 0; i < count; ++i) {
            functions[i].calls = 0;
            functions[i].spent = {};
        }
    }
};
Meter gMeter;

// The real function name (the one this program's definition hides).
template <class Function>
Function *Real(const char *name)
{
    void *function = dlsym(RTLD_NEXT, name);
    if (function == nullptr) {
        std::fprintf(stderr, "no %s past this program: %s\n", name, dlerror());
        std::exit(1);
    }
    return reinterpret_cast<Function *>(function);
}

template <class Function, class... Arguments>
auto Metered(Meter::Function &meter, Function *function, Arguments... arguments)
{
    if (!gMeter.on) {
        return function(arguments...);
    }
    struct Timing {
        Meter::Function &meter;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        ~Timing()
        {
            meter.spent += std::chrono::steady_clock::now() - start - gMeter.clockCost;
            ++meter.calls;
        }
    } timing{meter};
    return function(arguments...);
}

void MeasureClockCost()
{
    constexpr int kReads = 100000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    }
    gMeter.clockCost = (std::chrono::steady_clock::now() - start) / kReads;
}

} // namespace

#define METERED(name, ...)                                                  \
    static auto *const real = Real<decltype(name)>(#name);                 \
    static Meter::Function &meter = gMeter.Of(#name);                       \
    return Metered(meter, real __VA_OPT__(, ) __VA_ARGS__)

extern "C" {
uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size) { METERED(GetPortVal, port, value, size); }
uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size) { METERED(SetPortVal, port, value, size); }
void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    METERED(MapPhysToLin, physical, length, handle);
}
uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear) { METERED(UnmapPhysicalMemory, handle, linear); }
uint32_t Hwacc_ReadMSR(uint32_t index, uint32_t *value) { METERED(Hwacc_ReadMSR, index, value); }
uint32_t Hwacc_WriteMSR(uint32_t index, uint32_t *value) { METERED(Hwacc_WriteMSR, index, value); }
uint32_t Hwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs) { METERED(Hwacc_Cpuid, leaf, subleaf, regs); }
uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs)
{
    METERED(SetPortValReg, port, value, size, regs);
}
uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release) { METERED(AllocatePhysMemory, size, release); }
void FreePhysMemory(uintptr_t release) { METERED(FreePhysMemory, release); }
void OutputDebugStringA(const char *text) { METERED(OutputDebugStringA, text); }
void Sleep(uint32_t milliseconds) { METERED(Sleep, milliseconds); }
uint32_t GetTickCount(void) { METERED(GetTickCount); }
}

namespace {

// The real functions, for the figures of single operations: called through
// this program's own they would carry the metering's check and call.
struct DirectCalls {
    decltype(&GetPortVal) getPortVal = Real<decltype(GetPortVal)>("GetPortVal");
    decltype(&SetPortVal) setPortVal = Real<decltype(SetPortVal)>("SetPortVal");
    decltype(&Hwacc_ReadMSR) readMsr = Real<decltype(Hwacc_ReadMSR)>("Hwacc_ReadMSR");
    decltype(&MapPhysToLin) map = Real<decltype(MapPhysToLin)>("MapPhysToLin");
    decltype(&UnmapPhysicalMemory) unmap = Real<decltype(UnmapPhysicalMemory)>("UnmapPhysicalMemory");
    decltype(&OutputDebugStringA) outputDebugString = Real<decltype(OutputDebugStringA)>("OutputDebugStringA");
};

const DirectCalls &Direct()
{
    static const DirectCalls calls;
    return calls;
}

sim::Board &QuietBoard()
{
    sim::Board &board = sim::Board::Instance();
    board.Reset();
    board.Log().SetEnabled(false);
    return board;
}

// Outside the timing, forgets what a load registered and what the board
// kept of it, so that every load starts alike.
void ForgetLoad(benchmark::State &state, sim::Board &board)
{
    state.PauseTiming();
    Itemhub_Clear();
    board.Debug().Clear();
    board.Get<sim::VariableMailbox>().Log().Clear();
    state.ResumeTiming();
}

// Every 4096 iterations, outside the timing, forgets what the devices
// logged, so that a long run stays small.
template <class Clear>
void ForgetNowAndThen(benchmark::State &state, std::uint64_t &iterations, Clear clear)
{
    if (++iterations % 4096 == 0) {
        state.PauseTiming();
        clear();
        state.ResumeTiming();
    }
}

void BM_PortRead(benchmark::State &state)
{
    QuietBoard();
    SetPortVal(0x295, 0x20, 1); // a hardware-monitor register: its data port reads a sensor
    uint32_t value = 0;
    auto *const getPortVal = Direct().getPortVal;
    for (auto _ : state) {
        getPortVal(0x296, &value, 1);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PortRead);

void BM_PortWrite(benchmark::State &state)
{
    QuietBoard();
    auto *const setPortVal = Direct().setPortVal;
    for (auto _ : state) {
        setPortVal(0x295, 0x20, 1);
    }
}
BENCHMARK(BM_PortWrite);

void BM_MsrRead(benchmark::State &state)
{
    QuietBoard();
    uint32_t value[2] = {};
    auto *const readMsr = Direct().readMsr;
    for (auto _ : state) {
        readMsr(0xCE, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_MsrRead);

// Map and unmap of plain memory (an allocated block) and of the mailbox's
// buffer, a page and 64 KiB, of the host bridge's configuration page
// (whose device shows and takes its registers), and of a GPIO community's
// register page inside the flash window.
void BM_MapUnmap(benchmark::State &state)
{
    sim::Board &board = QuietBoard();
    const auto length = static_cast<uint32_t>(state.range(0));
    const bool mailbox = state.range(1) == 1;
    uintptr_t release = 0;
    const uintptr_t physical = mailbox               ? board.Get<sim::VariableMailbox>().Buffer()
                               : state.range(1) == 2 ? uintptr_t{0xC0000000}
                               : state.range(1) == 3 ? uintptr_t{0xFEDC5000}
                                                     : AllocatePhysMemory(0x10000, &release);
    auto *const map = Direct().map;
    auto *const unmap = Direct().unmap;
    for (auto _ : state) {
        uintptr_t handle = 0;
        void *linear = map(physical, length, &handle);
        benchmark::DoNotOptimize(linear);
        unmap(handle, linear);
    }
    if (release != 0) {
        FreePhysMemory(release);
    }
    board.Get<sim::VariableMailbox>().Log().Clear();
}
BENCHMARK(BM_MapUnmap)->ArgNames({"bytes", "mailbox_pci_gpio"})->Args({0x1000, 0})->Args({0x10000, 0})->Args({0x1000, 1})->Args({0x10000, 1})->Args({0x1000, 2})->Args({0x1000, 3});

// One field read through the mailbox as the product makes it (buffer
// written, SMI, buffer read back); its calls carry the metering's check.
void BM_MailboxRequest(benchmark::State &state)
{
    sim::Board &board = QuietBoard();
    auto &mailbox = board.Get<sim::VariableMailbox>();
    uint64_t requests = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetFirmwareVariable(u"Setup", guids::kSetup, 0x10, 1));
        ForgetNowAndThen(state, requests, [&] { mailbox.Log().Clear(); });
    }
    mailbox.Log().Clear();
}
BENCHMARK(BM_MailboxRequest);

// One debug-output line (OutputDebugStringA) as the plug-in's traces make
// them, captured by the board.
void BM_DebugOutputLine(benchmark::State &state)
{
    sim::Board &board = QuietBoard();
    static const char kLine[] = "boardctl32: item 0x1234 \"CPU core voltage\" registered (reading 1.125 V)\n";
    std::uint64_t lines = 0;
    auto *const outputDebugString = Direct().outputDebugString;
    for (auto _ : state) {
        outputDebugString(kLine);
        ForgetNowAndThen(state, lines, [&] { board.Debug().Clear(); });
    }
    board.Debug().Clear();
}
BENCHMARK(BM_DebugOutputLine);

// The SMI of one mailbox request alone: the request block stays in the
// buffer, each port write has the handler perform it again.
void BM_MailboxSmi(benchmark::State &state)
{
    sim::Board &board = QuietBoard();
    auto &mailbox = board.Get<sim::VariableMailbox>();
    benchmark::DoNotOptimize(GetFirmwareVariable(u"Setup", guids::kSetup, 0x10, 1));
    uint64_t requests = 0;
    auto *const setPortVal = Direct().setPortVal;
    for (auto _ : state) {
        setPortVal(0xB2, mailbox.SmiValue(), 1);
        ForgetNowAndThen(state, requests, [&] {
            mailbox.Log().Clear();
            board.Get<sim::SmiDispatcher>().Log().Clear();
        });
    }
    mailbox.Log().Clear();
}
BENCHMARK(BM_MailboxSmi);

// What a process pays once for the board: building it from the default
// profile (the first Hwacc call of a process does this).
void BM_BoardReset(benchmark::State &state)
{
    sim::Board &board = sim::Board::Instance();
    for (auto _ : state) {
        board.Reset();
    }
    board.Log().SetEnabled(false);
}
BENCHMARK(BM_BoardReset)->Unit(benchmark::kMicrosecond);

void *Open(const char *path)
{
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(1);
    }
    return module;
}

void Close(void *module, const char *path)
{
    dlclose(module);
    if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        std::fprintf(stderr, "%s stayed loaded; load times would be wrong\n", path);
        std::exit(1);
    }
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The plug-in's load and unload (manual time) against the bare load and
// unload of the empty library (counter "bare_us"), alternated.
void BM_LoadAgainstBareLoad(benchmark::State &state)
{
    sim::Board &board = QuietBoard();
    double bare = 0, load = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Close(Open(EMPTY_MODULE_PATH), EMPTY_MODULE_PATH);
        auto middle = std::chrono::steady_clock::now();
        Close(Open(BOARDCTL32_PATH), BOARDCTL32_PATH);
        auto end = std::chrono::steady_clock::now();
        bare += Seconds(middle - start);
        load += Seconds(end - middle);
        state.SetIterationTime(Seconds(end - middle));
        ForgetLoad(state, board);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["bare_us"] = bare / n * 1e6;
    state.counters["ratio"] = load / bare;

    // One more load, logged: what it asked of the board, by kind.
    board.Log().SetEnabled(true);
    board.Log().Clear();
    void *module = Open(BOARDCTL32_PATH);
    for (const auto &record : board.Log().Records()) {
        const auto name = std::string(sim::AccessKindName(record.kind));
        state.counters[name] = state.counters[name].value + 1;
    }
    // Requests, and the distinct fields they name (variable, offset, size, command).
    const auto &requests = board.Get<sim::VariableMailbox>().Log().Records();
    std::set<std::vector<std::uint8_t>> fields;
    for (const auto &request : requests) {
        std::vector<std::uint8_t> field(request.request.begin(), request.request.end());
        std::fill_n(field.begin() + 8, 4, 0); // the value written or answered
        fields.insert(field);
    }
    state.counters["mailbox_requests"] = static_cast<double>(requests.size());
    state.counters["distinct_fields"] = static_cast<double>(fields.size());
    static bool tabled = false;
    if (!tabled) {
        // The fields by first request, with the requests that named each.
        tabled = true;
        std::vector<std::pair<std::string, int>> table;
        for (const auto &request : requests) {
            char text[160];
            std::snprintf(text, sizeof text, "%s %s offset %u size %u %s",
                          sim::Utf8FromUtf16(request.name).c_str(), request.guid.Text().c_str(), request.offset,
                          request.size, request.command == sim::VariableMailbox::kWriteCommand ? "write" : "read");
            auto it = std::find_if(table.begin(), table.end(), [&](const auto &row) { return row.first == text; });
            if (it == table.end()) {
                table.emplace_back(text, 1);
            } else {
                ++it->second;
            }
        }
        std::printf("A load's mailbox requests by field (%zu requests, %zu fields):\n", requests.size(),
                    table.size());
        for (const auto &[field, count] : table) {
            std::printf("  %-72s %d\n", field.c_str(), count);
        }
    }
    state.counters["registered_items"] = static_cast<double>(Itemhub_Count());
    Close(module, BOARDCTL32_PATH);
    Itemhub_Clear();
    board.Log().SetEnabled(false);
}
// The board's share of a load: the time spent in its operations (the
// load's time includes the metering; it is not this figure's).
void BM_LoadSimulatorShare(benchmark::State &state)
{
    sim::Board &board = QuietBoard();
    MeasureClockCost();
    gMeter.Clear();
    for (auto _ : state) {
        gMeter.on = true;
        Close(Open(BOARDCTL32_PATH), BOARDCTL32_PATH);
        gMeter.on = false;
        ForgetLoad(state, board);
    }
    const auto n = static_cast<double>(state.iterations());
    // The whole, and each function's part ("us_GetPortVal", "calls_GetPortVal").
    double spent = 0, calls = 0;
    for (std::size_t i = 0; i < gMeter.count; ++i) {
        const Meter::Function &function = gMeter.functions[i];
        if (function.calls == 0) {
            continue;
        }
        state.counters[std::string("us_") + function.name] = Seconds(function.spent) / n * 1e6;
        state.counters[std::string("calls_") + function.name] = static_cast<double>(function.calls) / n;
        spent += Seconds(function.spent);
        calls += static_cast<double>(function.calls);
    }
    state.counters["simulator_us"] = spent / n * 1e6;
    state.counters["simulator_calls"] = calls / n;
}
BENCHMARK(BM_LoadSimulatorShare)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK(BM_LoadAgainstBareLoad)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
