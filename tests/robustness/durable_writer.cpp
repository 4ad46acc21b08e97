// The writes whose durability the durability tests check, as a program of
// its own so that they can run it under strace (and kill it at a chosen
// system call):
//   durable_writer state FOLDER COUNT    stores COUNT values of one key
//   durable_writer journal FOLDER COUNT  notes COUNT items in boardctl's journal
//   durable_writer read-journal FOLDER   prints the ids the journal holds
// Exit 0 when everything was kept, 1 with the reason on stderr otherwise.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "include/itemhub.h"
#include "sim/core/state_store.h"
#include "tools/boardctl/change_journal.h"

namespace {

// The value of the count-th store: a few blocks of the store's writes.
std::vector<std::uint8_t> StateValue(unsigned count)
{
    return std::vector<std::uint8_t>(std::size_t{600} << 10, static_cast<std::uint8_t>(count));
}

int Run(const std::string &mode, const std::string &folder, unsigned count)
{
    if (mode == "state") {
        sim::StateStore store;
        store.Attach(folder);
        for (unsigned i = 1; i <= count; ++i)
            store.Set("value", StateValue(i));
        return 0;
    }
    if (mode == "journal") {
        boardctl::ChangeJournal journal(boardctl::JournalPath(folder));
        for (unsigned i = 1; i <= count; ++i)
            journal.Note(i, "item " + std::to_string(i), i * 7, OPERATION_STORE);
        return 0;
    }
    if (mode == "read-journal") {
        const boardctl::ChangeJournal journal(boardctl::JournalPath(folder));
        for (const boardctl::JournalEntry &entry : journal.Entries())
            std::printf("%u %u\n", entry.id, entry.original);
        return 0;
    }
    std::fprintf(stderr, "durable_writer: unknown mode %s\n", mode.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: durable_writer state|journal|read-journal FOLDER [COUNT]\n");
        return 2;
    }
    try {
        return Run(argv[1], argv[2], argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "durable_writer: %s\n", e.what());
        return 1;
    }
}
