#pragma once
// Reading what a match prints: the fields of a result line ("match slot=0 players=2 ...
// end=running") and the host's refusal lines for a message type.

#include <map>
#include <sstream>
#include <string>

namespace tarn
{
namespace test
{

// The fields of a match line, by name.
inline std::map<std::string, std::string> MatchLineFields(const std::string& line)
{
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        if (const auto eq = word.find('='); eq != std::string::npos)
            out[word.substr(0, eq)] = word.substr(eq + 1);
    return out;
}

// The host's lines refusing a message of `type` from link slot `client` (not a longer type that
// begins with the same digits).
inline int RefusalLines(const std::string& log, int type, int client = 0)
{
    const std::string line =
        "WorldSynchronizer: client " + std::to_string(client) + " sent message " + std::to_string(type);
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        if (at + line.size() < log.size() && (log[at + line.size()] == ' ' || log[at + line.size()] == ','))
            ++count;
    return count;
}

} // namespace test
} // namespace tarn
