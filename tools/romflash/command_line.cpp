#include "tools/romflash/command_line.h"

#include "include/romwriter.h"

#include "tools/common/exit_codes.h"
#include "tools/romflash/result_meanings.h"

namespace romflash {
namespace {

using tools::CommandText;

// In the order of use: the board's image, a capsule from it, its check,
// the update; and the backup.
constexpr CommandText kCommandTexts[] = {
    {"board-image", "Write the simulated flash's current contents to a file (simulated board only)",
     "Needs no update library: the board's own image, to build a capsule from.\n\nExamples:\n"
     "  romflash board-image board.bin\n"},
    {"make-capsule", "Build a capsule of the kind the library accepts from a 24 MiB flash image",
     "Examples:\n  romflash board-image board.bin\n  romflash make-capsule board.bin board.cap\n"},
    {"check", "Validate a capsule: the firmware takes and checks it, the library counts the blocks",
     "Ends with the result code, its meaning and the library's status text.\n\nExamples:\n"
     "  romflash check board.cap\n  romflash check board.cap --caller-id 0x0101 --json\n"},
    {"update", "Validate a capsule, then write the regions that differ from the installed flash",
     "Runs the validation and then the update run in one process; stops after a failed\n"
     "validation. Reports per region what was skipped, erased and written.\n\nExamples:\n"
     "  romflash update board.cap\n  romflash update board.cap --clear-nvram --json\n"},
    {"backup", "Write the installed flash to a file (refused under a secure-flash policy)",
     "Examples:\n  romflash backup installed.bin --board no-policy.json\n"},
};

// A new entry gets its option, its bit in FlagsWord and its name in FlagNames without further
// code. The order here is the order in which the options are added and the names are returned.
const std::vector<FlagOption> kFlagOptions = {
    {"clear-nvram", FLAG_CLEAR_NVRAM, "Send \"ClearNV\" and write the NVRAM regions"},
    {"skip-main", FLAG_SKIP_MAIN_REGIONS, "Skip the main regions (the layout is checked)"},
    {"skip-layout-check", FLAG_SKIP_LAYOUT_CHECK, "Skip the firmware-volume layout check of --skip-main"},
    {"rewrite-bsa", FLAG_REWRITE_BSA_REGION, "Do not carry the \"BSA_\" block over; write its region"},
    {"rewrite-sicf", FLAG_REWRITE_SICF_REGION, "Write the \"SICF\" region whole instead of merging"},
    {"library-flash", FLAG_LIBRARY_FLASH, "Ask for the library-driven flash (the library writes)"},
    {"skip-board-check", FLAG_SKIP_BOARD_CHECK, "Skip the tag-block checks of the installed firmware"},
    {"set-ftm-active", FLAG_SET_FTM_ACTIVE, "Set \"FTMActiveFlag\" after a completed update"},
};

constexpr std::string_view kValueOptions[] = {"--board",   "--state",     "--lib-dir", "--library",
                                              "--machine", "--record",    "--replay",  "--caller-id",
                                              "--flags",   "--backup"};

constexpr tools::ToolCommandLine kFrame{"romflash", kCommandTexts, kValueOptions, kExitCodeTexts};

// Base 0 lets the prefix choose the base: "0x0100" gives 256, "256" gives 256, and a leading zero
// means octal, so "010" gives 8. An empty text is an error, not 0.
uint32_t ParseNumber(const std::string &text, const char *what)
{
    try {
        size_t used = 0;
        const unsigned long long value = std::stoull(text, &used, 0);
        // stoull stops at the first character that does not fit, so for "12k" used is 2 of 3 and
        // the text is refused. It accepts a minus sign: "-1" wraps to the largest 64-bit value,
        // which the upper limit then refuses.
        if (used != text.size() || value > 0xFFFFFFFFull)
            throw std::out_of_range(text);
        return uint32_t(value);
    } catch (const std::logic_error &) {
        // The invalid_argument and out_of_range of stoull and the throw above all derive from
        // logic_error, so they end in one message that names the option.
        throw CLI::ValidationError(what, "'" + text + "' is not a 32-bit number");
    }
}

void AddGlobalOptions(CLI::App *app, Arguments &args)
{
    const char *group = "Global options";
    app->add_flag("--json", args.json,
                  "Print the answer as one JSON object (an error as a JSON error object)")
        ->group(group);
    app->add_option("--board", args.board, "Simulated board profile [default: the built-in board]")
        ->type_name("FILE")
        ->check(tools::NotEmpty())
        ->group(group);
    app->add_option("--state", args.state,
                    "Folder where the simulated board keeps its flash and variables between runs\n"
                    "[default: nothing is kept; every run starts from the profile's board]")
        ->type_name("DIR")
        ->check(tools::NotEmpty())
        ->group(group);
    app->add_option("--lib-dir", args.libDir,
                    "Folder of the hardware-access and OS-services libraries [default: the simulated board]")
        ->type_name("DIR")
        ->check(tools::NotEmpty())
        ->group(group);
    app->add_option("--library", args.library,
                    "The update library to load [default: the one of this width built beside romflash]")
        ->type_name("FILE")
        ->check(tools::NotEmpty())
        ->group(group);
    tools::AddMachineOptions(app, args.machine, group);
}

// A file named on the command line, shown in the help as its name alone.
void AddFileArgument(CLI::App *command, const char *name, std::string &value, const char *help)
{
    command->add_option(name, value, help)->required()->type_name("")->check(tools::NotEmpty());
}

void AddRunOptions(CLI::App *command, Arguments &args)
{
    const char *group = "Run options";
    command
        ->add_option("--caller-id", args.callerId,
                     "UPDX_caller_id [default: 0x0100, a caller kind for which the library writes the flash]")
        ->type_name("ID")
        ->group(group);
    for (const FlagOption &flag : kFlagOptions) {
        // The callback is stored in the command and runs during the parse, so args, captured by
        // reference, must outlive it. The name is captured as a pointer to a string literal of the
        // table, which stays valid.
        command
            ->add_flag_callback(
                std::string("--") + flag.option,
                [&args, name = flag.option] { args.flagNames.push_back(name); }, flag.help)
            ->group(group);
    }
    command->add_option("--flags", args.rawFlags, "Further bits of the flags word, as a number")
        ->type_name("WORD")
        ->group(group);
    command->add_flag("--no-progress", args.noProgress, "No progress bar")->group(group);
}

} // namespace

const std::vector<FlagOption> &FlagOptions()
{
    return kFlagOptions;
}

uint32_t FlagsWord(const Arguments &args)
{
    // An empty text stands for an option that was not given; ParseNumber would throw on it.
    uint32_t flags = args.rawFlags.empty() ? 0 : ParseNumber(args.rawFlags, "--flags");
    // Named flags are OR-ed onto the raw word: they can add bits to --flags but not clear any, and
    // giving a flag twice changes nothing.
    for (const std::string &name : args.flagNames) {
        for (const FlagOption &flag : kFlagOptions) {
            if (name == flag.option)
                flags |= flag.bit;
        }
    }
    return flags;
}

uint32_t CallerIdValue(const Arguments &args)
{
    return ParseNumber(args.callerId, "--caller-id");
}

// Each bit is cleared once it is named, so what remains at the end is exactly the part without a
// name. A word with just the bits of --clear-nvram and --skip-main gives those two names and no
// hex entry.
std::vector<std::string> FlagNames(uint32_t flags)
{
    std::vector<std::string> names;
    for (const FlagOption &flag : kFlagOptions) {
        if ((flags & flag.bit) != 0) {
            names.push_back(flag.option);
            flags &= ~flag.bit;
        }
    }
    // This bit has no option in the table, but it can arrive through --flags, so it is named here.
    if ((flags & FLAG_VALIDATE_ONLY) != 0) {
        names.push_back("validate-only");
        flags &= ~FLAG_VALIDATE_ONLY;
    }
    if (flags != 0)
        names.push_back(Hex32(flags));
    return names;
}

const tools::ToolCommandLine &CommandLineFrame()
{
    return kFrame;
}

void DefineCommandLine(CLI::App &app, Arguments &args)
{
    tools::BeginCommandLine(app, kFrame);
    // A command's files are named in its usage line; "REQUIRED" beside
    // each says nothing more. Set before the commands, which take it over.
    app.get_formatter()->label("REQUIRED", "");
    app.description("The flash utility: validates and writes capsules with the update library, backs the "
                    "flash up.");
    app.footer(tools::ExitCodeFooter(kExitCodeTexts));
    AddGlobalOptions(&app, args);
    for (const CommandText &text : kCommandTexts) {
        CLI::App *command = tools::AddCommand(app, text, args.command);
        command->footer(std::string(text.details) + "\n" + tools::ExitCodeFooter(kExitCodeTexts));
        AddGlobalOptions(command, args);
        const std::string name = text.name;
        if (name == "make-capsule") {
            AddFileArgument(command, "IMAGE", args.input, "The 24 MiB flash image");
            AddFileArgument(command, "CAPSULE", args.output, "The capsule file to write");
        } else if (name == "check" || name == "update") {
            AddFileArgument(command, "CAPSULE", args.input, "The capsule file");
            AddRunOptions(command, args);
            if (name == "update")
                command
                    ->add_option("--backup", args.backup,
                                 "Back the installed flash up to FILE before writing\n"
                                 "[default: romflash-backup.bin in the --state folder; none without one]")
                    ->type_name("FILE")
                    ->check(tools::NotEmpty())
                    ->group("Run options");
        } else {
            AddFileArgument(command, "FILE", args.output, "The file to write");
        }
    }
}

} // namespace romflash
