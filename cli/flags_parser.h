// The command line into Flags, through the rows of flags.h: every option,
// its checks and --help come from there.
#pragma once

#include "cli/field_selection.h"
#include "cli/flags.h"

namespace movmeta::host {

constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

// Parses argv into *flags, and --fields into *fields. False when the run
// ends here, with *exit_code: --help and --version (0, or 1 when they
// cannot be written), a usage error (2, its message on standard error).
bool ParseFlags(int argc, char **argv, Flags *flags, FieldSelection *fields, int *exit_code);

}  // namespace movmeta::host
