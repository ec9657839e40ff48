#include "cli/cli.h"

#include <ostream>

int cmd_import(const cli_args&, std::ostream&, std::ostream& err)
{
    err << "dravix import: not available yet\n";
    return 2;
}
