#include "cli/cli.h"

#include <ostream>

int cmd_list(const cli_args&, std::ostream&, std::ostream& err)
{
    err << "dravix list: not available yet\n";
    return 2;
}
