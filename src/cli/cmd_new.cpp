#include "cli/cli.h"

#include <ostream>

int cmd_new(const cli_args&, std::ostream&, std::ostream& err)
{
    err << "dravix new: not available yet\n";
    return 2;
}
