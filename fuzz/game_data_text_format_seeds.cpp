// Writes starting inputs for the text-format target: the argument byte, then texts as the
// language files hold them and conversions a damaged file could hold.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> formats = {
        "%s killed %s",    "%d XP (%+05d) %x%X %c", "100%% %s", "%-20.3s|%#x|%u", "%n%n%p%f", "%999999999s",
        "%hhd%lld%zu%jd",  "%.9999d",               "%",        "%5",             "%s%s%s%s%s",
    };
    std::vector<std::string> seeds;
    char kinds = 0;
    for (const std::string& format : formats)
        seeds.push_back(std::string(1, static_cast<char>(0xC0 | (kinds++ & 7))) + format);
    return fuzz::writeSeeds(argc, argv, seeds);
}
