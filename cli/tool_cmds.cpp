// The inspection and scripting commands (none yet).
#include "common.h"

namespace fpreset {

void add_tool_commands(CLI::App &, Context &, Commands &) {}

}  // namespace fpreset
