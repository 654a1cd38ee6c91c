// The merge tool's commands (none yet).
#include "common.h"

namespace fpreset {

void add_merge_commands(CLI::App &, Context &, Commands &) {}

}  // namespace fpreset
