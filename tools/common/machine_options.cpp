/*
 * Adds the options that choose the machine and its trace to a CLI11 app, and refuses a writing
 * command on the real machine unless writes were allowed. Parsing stores the values straight into
 * the caller's MachineOptions, so that object must stay alive until parsing is over.
 * RequireWritesAllowed judges by the same values and therefore belongs after the parse.
 */
#include "tools/common/machine_options.h"

#include "tools/common/exit_codes.h"

namespace tools {

void AddMachineOptions(CLI::App *app, MachineOptions &options, const char *group)
{
    app->add_option_function<std::string>(
           "--machine",
           [&options](const std::string &name) {
               // Any name but "real" would become simulated here; the check below turns other
               // names away before this callback runs.
               options.machine = name == "real" ? Machine::kReal : Machine::kSimulated;
           },
           "simulated (the simulated board) [default], or real: this machine, through the Linux\n"
           "hardware-access library beside the real OS services (reads only, unless --allow-writes)")
        ->type_name("MACHINE")
        ->check(CLI::Validator(
            [](const std::string &name) -> std::string {
                // CLI11 takes an empty string from a validator as a pass and any other string as
                // the error text.
                return name == "simulated" || name == "real" ? std::string()
                                                             : "'" + name + "' is not a machine: simulated or real";
            },
            ""))
        ->group(group);
    app->add_flag("--allow-writes", options.allowWrites,
                  "On the real machine: let writes through that are not part of a read (sets, flash\n"
                  "writes); only when the machine is the board this build is for")
        ->group(group);
    app->add_option("--record", options.record,
                    "Write every hardware access, in order, to FILE (a trace for a bug report)")
        ->type_name("FILE")
        ->group(group);
    app->add_option("--replay", options.replay,
                    "Simulated board only: answer every read from the trace FILE and stop at the first\n"
                    "access that differs from it")
        ->type_name("FILE")
        ->group(group);
}

void RequireWritesAllowed(const MachineOptions &options, std::string_view command, std::string_view what)
{
    if (options.machine != Machine::kReal || options.allowWrites)
        return;
    throw Failure(kExitMachine, std::string(command) + " refused: " + std::string(what) +
                                    ", and on the real machine that needs --allow-writes");
}

} // namespace tools
