// The commands of romflash. Each prints its answer (text or one JSON
// object) and returns the exit code.
#ifndef TOOLS_ROMFLASH_COMMANDS_H
#define TOOLS_ROMFLASH_COMMANDS_H

#include "tools/romflash/command_line.h"
#include "tools/romflash/library_loader.h"

namespace romflash {

int MakeCapsuleCommand(const Arguments &args);
int CheckCommand(const Arguments &args, const UpdateLibrary &library, const BoardControl &board);
int UpdateCommand(const Arguments &args, const UpdateLibrary &library, const BoardControl &board);
int BackupCommand(const Arguments &args, const UpdateLibrary &library);
int BoardImageCommand(const Arguments &args, const BoardControl &board);

} // namespace romflash

#endif
