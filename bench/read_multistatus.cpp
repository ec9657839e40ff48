// read_multistatus FILE: reads FILE as the multistatus answer of a
// collection at https://dav.example/cal/ and prints how many responses it
// holds; for bench/hostile.sh, which times it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/multistatus.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_multistatus FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    dav_location_t collection;
    if (!in.is_open() || dav_location_of("https://dav.example/cal/", collection) != 0)
        return 1;
    std::vector<dav_response_t> responses;
    if (read_multistatus(body, collection, responses) != 0) {
        std::fprintf(stderr, "read_multistatus: %s is no multistatus\n", argv[1]);
        return 1;
    }
    std::printf("%zu responses\n", responses.size());
    return 0;
}
