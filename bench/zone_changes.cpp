// zone_changes ZONE...: the shortest time between two changes of offset in
// any of the zones from 1970 to 2100, sampled every 15 minutes. The zone
// table of the recurrence arithmetic samples once a day from 1970 on and
// relies on no two changes lying closer than that.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv)
{
    constexpr std::time_t STEP = 900;
    constexpr std::time_t END = 4102444800;  // 2100
    std::time_t shortest = END;
    std::string where;
    for (int i = 1; i < argc; ++i) {
        setenv("TZ", argv[i], 1);
        tzset();
        std::tm f{};
        std::time_t t = 0;
        localtime_r(&t, &f);
        long offset = f.tm_gmtoff;
        std::time_t last = -1;
        for (t = STEP; t < END; t += STEP) {
            localtime_r(&t, &f);
            if (f.tm_gmtoff == offset)
                continue;
            offset = f.tm_gmtoff;
            if (last >= 0 && t - last < shortest) {
                shortest = t - last;
                where = std::string(argv[i]) + " at " + std::to_string(t);
            }
            last = t;
        }
    }
    std::printf("shortest time between two changes: %.2f days (%s)\n", static_cast<double>(shortest) / 86400,
                where.c_str());
    return shortest > 2 * 86400 ? 0 : 1;
}
