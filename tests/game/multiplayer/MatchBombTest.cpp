// The sample's round of defuse the bomb played by scripts/match --bomb: a host and a client tarn
// on the fixed frame step, driven by taps. The first team's player walks into the bomb site and
// defuses; the defuse ends the round on both, scores the first team's point and is counted in the
// defuser's statistics.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/MatchScript.h"
#include "tests/support/ReadPng.h"

namespace tarn
{
namespace test
{
namespace
{

// The multiplayer statistics of a save file ("SaveGame.bin" as the game writes it): deaths, head
// shots, longest kill chain, flag steals, bomb defuses, seven weapon classes' kills, Wi-Fi kills,
// deaths and matches. Empty when the file is missing or cut short.
std::vector<std::int32_t> savedMatchStatistics(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    bool ok = true;
    auto skip = [&](std::size_t count)
    {
        ok = ok && at + count <= bytes.size();
        at += count;
    };
    auto int32 = [&]() -> std::int32_t
    {
        if (!ok || at + 4 > bytes.size())
        {
            ok = false;
            return 0;
        }
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
        const std::uint32_t value = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
        at += 4;
        return static_cast<std::int32_t>(value);
    };
    // A text: its length (int16) and its bytes.
    auto text = [&]()
    {
        if (!ok || at + 2 > bytes.size())
        {
            ok = false;
            return;
        }
        const std::size_t length = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        skip(2 + length);
    };
    // Version, language; seven options; three volumes and speeds; two options; the playlist.
    skip(8 + 7 + 12 + 2);
    text();
    // Control scheme, the hardest difficulty, four chapters, 64 best times; the player's name.
    skip(4 + 1 + 16 + 256);
    text();
    // Match type, score and time limits, three flags, maximum players.
    skip(12 + 3 + 4);
    std::vector<std::int32_t> statistics;
    for (int i = 0; i < 15 && ok; ++i)
        statistics.push_back(int32());
    if (!ok)
        statistics.clear();
    return statistics;
}
constexpr int k_bombDefuses = 4;
constexpr int k_wifiMatches = 14;

// Pixels of the HUD's red defuse bar (under the bomb's blue clock at the top left).
int defuseBarPixels(const std::string& path)
{
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(path, width, height);
    if (pixels.empty() || width < 420 || height < 50)
        return -1;
    int count = 0;
    for (std::uint32_t y = 30; y < 50; ++y)
        for (std::uint32_t x = 180; x < 420; ++x)
        {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            count += p[0] > 180 && p[1] < 100 && p[2] < 100;
        }
    return count;
}

TEST(MatchBomb, TheDefuseFillsItsBarEndsTheRoundOnBothScoresAndIsCounted)
{
    const MatchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const ScriptRun run = runMatchScript(folder.environment() + " TARN_MATCH_SECONDS=240 TARN_SCREENSHOT='" +
                                             folder.path + "/client.png' TARN_HOST_SCREENSHOT='" + folder.path +
                                             "/host.png'",
                                         "--bomb");
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;

    const auto [host, client] = tarn::test::matchLines(output);
    ASSERT_EQ(host.count("end"), 1u) << output;
    ASSERT_EQ(client.count("end"), 1u) << output;
    // One round of two players, ended by the defuse on both: the first team (team 0, the line's
    // first team score) has its point, the second none.
    for (const auto* side : {&host, &client})
    {
        EXPECT_EQ(side->at("players"), "2") << output;
        EXPECT_EQ(side->at("end"), "finished") << output;
        EXPECT_EQ(side->at("teams"), "1/0") << output;
    }
    EXPECT_EQ(host.at("settings"), client.at("settings"));
    // The host's round ended on its own quit; the client, which ends after it, saw its host go.
    EXPECT_EQ(host.count("ended") ? host.at("ended") : "", "playing") << output;
    const std::string clientEnded = client.count("ended") ? client.at("ended") : "";
    EXPECT_TRUE(clientEnded == "host_left" || clientEnded == "host_lost") << output;

    // The defuser's statistics count the defuse, the other player's do not; each counted the
    // match once.
    const std::vector<std::int32_t> hostStats = savedMatchStatistics(folder.path + "/host/data/SaveGame.bin");
    const std::vector<std::int32_t> clientStats = savedMatchStatistics(folder.path + "/client/data/SaveGame.bin");
    ASSERT_EQ(hostStats.size(), 15u);
    ASSERT_EQ(clientStats.size(), 15u);
    EXPECT_EQ(hostStats[k_bombDefuses] + clientStats[k_bombDefuses], 1) << folder.path;
    EXPECT_EQ(hostStats[k_wifiMatches], 1);
    EXPECT_EQ(clientStats[k_wifiMatches], 1);

    // The defuser's bar was filling while it defused (its picture at frame 448): neither empty nor
    // full (the full bar is about 2,700 pixels).
    const bool hostDefused = hostStats[k_bombDefuses] == 1;
    const std::string picture = folder.path + (hostDefused ? "/host.png" : "/client.png");
    const int filled = defuseBarPixels(picture);
    EXPECT_GT(filled, 300) << picture;
    EXPECT_LT(filled, 2600) << picture;
}

} // namespace
} // namespace test
} // namespace tarn
