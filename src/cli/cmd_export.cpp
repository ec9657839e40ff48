#include "cli/cli.h"

#include <ostream>

int cmd_export(const cli_args&, std::ostream&, std::ostream& err)
{
    err << "dravix export: not available yet\n";
    return 2;
}
