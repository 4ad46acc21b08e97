// The library's state, made at the first call: the settings, the board
// description and the machine's identity, the firmware locations the read
// table needs, the machine's interfaces and the trace file.
#ifndef COMPONENTS_HWACC_LINUX_LIBRARY_STATE_H
#define COMPONENTS_HWACC_LINUX_LIBRARY_STATE_H

#include <mutex>
#include <set>
#include <string>

#include "components/hwacc_linux/board_description.h"
#include "components/hwacc_linux/machine.h"
#include "components/hwacc_linux/physical_memory.h"
#include "components/hwacc_linux/read_table.h"
#include "components/hwacc_linux/recorder.h"
#include "components/hwacc_linux/settings.h"

namespace hwacc_linux {

class LibraryState {
public:
    LibraryState();

    // Ports and MSRs are reachable only on the described board; false with
    // the reason, which goes to standard error once.
    bool Available(std::string &reason);
    // Whether a write may reach the hardware: a row of the read table
    // allows it, or writes are enabled and the description's ranges hold
    // it. false with the note for the trace (the refusal is logged).
    bool WriteAllowed(hwacc_policy::Space space, uint64_t address, uint64_t value, uint32_t length,
                      const char *operation, std::string &note);
    // Whether a mapping is a shared mapping of /dev/mem.
    bool MappingShared(uint64_t physical, uint32_t length);

    void Log(const std::string &text);
    // Log, but a text already said is not said again (a plug-in maps the same
    // refused range many times; the trace keeps every refusal).
    void LogOnce(const std::string &text);

    std::mutex mutex;
    Settings settings;
    Machine machine;
    PhysicalMemory memory;
    Recorder recorder;

private:
    void FindFirmware();

    bool haveDescription_ = false;
    hwacc_board::Description description_;
    bool identityMatches_ = false;
    std::string unavailable_;
    bool unavailableLogged_ = false;
    std::set<std::string> said_;
    hwacc_policy::Firmware firmware_;
    hwacc_policy::ReadTable table_;
};

// Made at the first call of any operation.
LibraryState &State();

} // namespace hwacc_linux

#endif
