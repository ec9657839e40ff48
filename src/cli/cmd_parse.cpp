#include "cli/cli.h"

#include <ostream>

int cmd_parse(const cli_args&, std::ostream&, std::ostream& err)
{
    err << "dravix parse: not available yet\n";
    return 2;
}
