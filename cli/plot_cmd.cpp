// fpreset plot: the command is added here with its drawing.
#include "common.h"

namespace fpreset {

void add_plot_command(CLI::App &, Context &, Commands &) {}

}  // namespace fpreset
