#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace game {

void gameConstants(const std::function<void(int group, int index, std::int32_t value)>& set)
{
    // Character flags, object flags and state bits: bit n for constant n.
    for (int n = 0; n < 32; ++n)
    {
        set(7, n, characterFlag(n));
        set(19, n, objectFlag(n));
        set(20, n, stateBit(n));
    }
    // Classes: their index (21/4 is left without a class).
    for (int n = ClassGameObject; n <= ClassWeaponRack2; ++n)
        set(21, n, n);
    // Sides: 13/0 the enemy side, 13/1 the player's, 13/2 both.
    set(13, 0, SideEnemy);
    set(13, 1, SidePlayer);
    set(13, 2, SideBoth);
    // Match teams: 66/0 neutral (both bits), 66/1 and 66/2 the two teams.
    set(66, 0, SideBoth);
    set(66, 1, SidePlayer);
    set(66, 2, SideEnemy);
    // What a soldier is made with: one ammunition type (as the checkpoint file counts them) and
    // three grenade types, 25/1 and 25/2 the two a soldier throws. The knife, leg and flag models
    // and the assignable turret are no metatype of the sample (their own index, past its
    // metatypes); the grenade effects a soldier's grenades pool are none (−1): nothing is pooled.
    set(1, 1, 1);
    for (int n = 0; n <= 3; ++n)
        set(25, n, n);
    for (const int own : {855, 856, 857, 899})
        set(38, own, own);
    for (const int none : {664, 665, 1365, 1366})
        set(38, none, -1);
    // Metatypes the code asks for by constant, each the index of the sample's metatype.
    // Grenades: the frag (786), the flash (791) and the given grenade (793).
    set(38, 786, MetaFrag);
    set(38, 791, MetaFlash);
    set(38, 793, MetaGift);
    // Rockets: in hand and in flight for every shooter.
    for (const int rocket : {1305, 1306, 1307, 1308, 1311, 1312, 1313})
        set(38, rocket, MetaRocket);
    // The impact mark.
    set(38, 207, MetaImpact);
    // The trigger zone that never merges.
    set(38, 1383, MetaLoneZone);
    // Conditions, script instructions and state types of the automats.
    for (int n = 0; n < ConditionConstantCount; ++n)
        set(56, n, conditionConstant(n));
    for (int n = 0; n < InstructionCount; ++n)
        set(58, n, instructionId(n));
    for (int n = 0; n < StateTypeCount; ++n)
        set(59, n, stateType(n));
}

} // namespace game
} // namespace test
} // namespace tarn
