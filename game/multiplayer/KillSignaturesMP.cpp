/*
 * Decides which kill signatures a profile has earned. The constant table pairs a packed text id
 * with a condition and a threshold; IsUnlocked maps the condition to one GameSettings statistic
 * and compares it with the threshold. GetKillSignatureConditionString turns the same condition
 * numbers into description texts. The enum values link the table, the switch and the description
 * list, so a change to their numbering has to reach all three.
 */
#include "game/multiplayer/KillSignaturesMP.h"

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"

namespace {
// Table 4 goes in the high 16 bits, so text(569) is 262144 + 569 = 262713.
constexpr std::int32_t text(int index) { return (4 << 16) | index; }
} // namespace

// Columns are text id, condition and threshold: {text(573), 1, 100} needs 100 total kills. The
// first eight rows use condition 0 and need nothing.
const KillSignaturesMP::KillSignature KillSignaturesMP::killSignatures[k_count] = {
    {text(569), 0, 0},    {text(570), 0, 0},    {text(571), 0, 0},    {text(611), 0, 0},   {text(612), 0, 0},
    {text(613), 0, 0},    {text(614), 0, 0},    {text(615), 0, 0},    {text(572), 1, 50},  {text(573), 1, 100},
    {text(574), 1, 250},  {text(575), 1, 500},  {text(576), 1, 1000}, {text(577), 1, 5000}, {text(578), 2, 25},
    {text(579), 2, 100},  {text(580), 2, 500},  {text(581), 3, 25},   {text(582), 3, 100}, {text(583), 3, 500},
    {text(588), 5, 2},    {text(589), 5, 3},    {text(590), 5, 4},    {text(591), 6, 10},  {text(592), 7, 10},
    {text(593), 8, 100},  {text(594), 9, 100},  {text(595), 15, 100}, {text(596), 10, 100}, {text(597), 11, 100},
    {text(598), 12, 100}, {text(599), 13, 100}, {text(600), 14, 100}, {text(584), 4, 5},   {text(585), 4, 10},
    {text(586), 4, 15},   {text(587), 4, 20},   {text(601), 4, 25},   {text(602), 4, 30},  {text(603), 4, 35},
    {text(604), 4, 40},   {text(605), 4, 45},   {text(606), 4, 50},   {text(607), 4, 55},  {text(608), 4, 60},
    {text(609), 4, 65},   {text(610), 4, 70},
};

bool KillSignaturesMP::KillSignature::IsUnlocked() const { return IsUnlocked(*GameSettings::GetInstance()); }

bool KillSignaturesMP::KillSignature::IsUnlocked(const GameSettings& profile) const
{
    const GameSettings* s = &profile;
    int value = 0;
    switch (condition)
    {
    case CONDITION_ALWAYS:
        return true;
    case CONDITION_TOTAL_KILLS:
        value = s->GetMPTotalKill();
        break;
    case CONDITION_DEATHS:
        value = s->m_mpDeaths;
        break;
    case CONDITION_HEADSHOTS:
        value = s->m_mpHeadshots;
        break;
    case CONDITION_RANK:
        // Either rank is enough, because the Wi-Fi rank is tried when the online one falls short.
        // With threshold 20, online rank 12 and Wi-Fi rank 25, the final test is 25 >= 20.
        value = s->GetRankOnline();
        if (value < threshold)
            value = s->GetRankWifi();
        break;
    case CONDITION_KILL_CHAIN:
        value = s->m_mpMaxKillChain;
        break;
    case CONDITION_FLAG_STEALS:
        value = s->m_mpFlagSteals;
        break;
    case CONDITION_BOMB_DEFUSES:
        value = s->m_mpBombDefuses;
        break;
    case CONDITION_KNIFE_KILLS:
        value = s->m_mpKillsKnife;
        break;
    case CONDITION_RPG_KILLS:
        value = s->m_mpKillsRPG;
        break;
    case CONDITION_SMG_KILLS:
        value = s->m_mpKillsSMG;
        break;
    case CONDITION_PISTOL_KILLS:
        value = s->m_mpKillsPistol;
        break;
    case CONDITION_SNIPER_KILLS:
        value = s->m_mpKillsSniper;
        break;
    case CONDITION_ASSAULT_KILLS:
        value = s->m_mpKillsAssault;
        break;
    case CONDITION_SHOTGUN_KILLS:
        value = s->m_mpKillsShotgun;
        break;
    case CONDITION_HEAVY_KILLS:
        value = s->m_mpKillsHeavy;
        break;
    default:
        return false;
    }
    return value >= threshold;
}

int KillSignaturesMP::GetKillSignatureConditionString(eKillSignaturesConditions condition)
{
    // Entry 0 belongs to condition 1, since condition 0 has no description: condition 1 gives 507
    // and condition 15 gives 510. The order must follow the enum.
    static const int k_texts[] = {507, 504, 506, 517, 508, 505, 503, 511, 513, 515, 512, 516, 509, 514, 510};
    const int index = static_cast<int>(condition);
    if (index < CONDITION_TOTAL_KILLS || index > CONDITION_HEAVY_KILLS)
        return -1;
    return GetConstant(83, k_texts[index - 1]);
}
