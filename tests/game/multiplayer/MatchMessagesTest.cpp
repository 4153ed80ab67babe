// Match messages between a host and its clients: the settings exchange, the world state, hits,
// respawns, objective actions, throws and match states (the defuse bar a client follows).
#include <gtest/gtest.h>

#include <cmath>

#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "tests/game/multiplayer/MatchTestSupport.h"

namespace tarn
{
namespace test
{
namespace
{

// The exchange is driven by hand here. The client's first update finds no settings and sends a
// request, the host's update answers it from its queue, and the client then ends up with the
// host's world, time limit and counter.
TEST(MatchSettings, AClientAsksForTheSettingsAndTakesTheHosts)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.Connect());
    // UpdateMultiplayerMatchSettings takes no device, so With selects the one it works for. It
    // returns false as long as that device has no settings, and on a client the same call sends
    // the request expected below.
    h.With(1, [&] { EXPECT_FALSE(WS::UpdateMultiplayerMatchSettings()); });
    h.Frame(16);
    // The host has no synchroniser yet: the request waits in its queue.
    const std::vector<std::string> waiting = queued(h, 0);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0], MMW::settingsRequest());
    put(h, 0, 0, waiting[0]);
    // The same function serves the host, which has settings of its own and so gets true. Running
    // over the queued request is what sends the answer the client waits for next.
    h.With(0, [&] { EXPECT_TRUE(WS::UpdateMultiplayerMatchSettings()); });
    ASSERT_TRUE(h.AwaitSettings(1, 50));
    const MultiplayerMatchSettings& client = h.Device(1).settings;
    const MultiplayerMatchSettings& host = h.Device(0).settings;
    EXPECT_EQ(client.GetWorldId(), host.GetWorldId());
    EXPECT_EQ(client.GetTimeLimit(), 5);
    EXPECT_EQ(WS::GetSettingsCounter(client), 0);
}

// Messages can arrive before a device has a synchroniser to handle them. The settings update goes
// through them and leaves in the queue, in their order, only those that the coming match still
// needs.
TEST(MatchSettings, MessagesBeforeTheSettingsAreSortedForTheMatch)
{
    MMW::MatchState state;
    const std::string info = MMW::playerInfo({{1, "Late", 3, 0, 0}});
    // Messages in `in` are queued on `device` before its settings update runs; `kept` is the exact
    // queue expected afterwards, order included.
    struct Case
    {
        int device;
        std::vector<std::string> in;
        std::vector<std::string> kept;
    };
    MMW::Settings settings;
    // A counter other than 0, the one a first match has, shows below that the settings were really
    // taken from the message.
    settings.counter = 4;
    const Case cases[] = {
        // A client keeps match states and stop requests, drops player infos, respawn requests
        // and anything else.
        {1,
         {MMW::matchState(state), info, MMW::respawnRequest(1, 0, 0), MMW::hit(0, 1, 0, 10), MMW::stopRequest(4),
          MMW::settings(settings)},
         {MMW::matchState(state), MMW::stopRequest(4)}},
        // The host keeps player infos and respawn requests.
        {0, {info, MMW::respawnRequest(1, 0, 0), MMW::objective(14, 1)}, {info, MMW::respawnRequest(1, 0, 0)}},
    };
    for (const Case& c : cases)
    {
        MatchHarness h(matchOptions(1));
        ASSERT_TRUE(h.Connect());
        for (const std::string& m : c.in)
            put(h, c.device, 0, m);
        // The host's case has no settings message among its input and still expects true, because
        // a host knows its own settings. The client gets true only through the settings message at
        // the end of its list.
        bool known = false;
        h.With(c.device, [&] { known = WS::UpdateMultiplayerMatchSettings(); });
        EXPECT_TRUE(known);
        EXPECT_EQ(queued(h, c.device), c.kept) << "device " << c.device;
    }
    // A next match before the settings gives its settings and leaves its match state.
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.Connect());
    put(h, 1, 0, MMW::nextMatch(settings, state));
    h.With(1, [&] { EXPECT_TRUE(WS::UpdateMultiplayerMatchSettings()); });
    // One next-match message has two effects: its settings are taken at once, and its match state
    // goes back into the queue as a message of its own for the synchroniser to apply later.
    EXPECT_EQ(WS::GetSettingsCounter(h.Device(1).settings), 4);
    EXPECT_EQ(queued(h, 1), std::vector<std::string>{MMW::matchState(state)});
}

// A respawn carries the settings counter of the match it belongs to. Applied under the old
// settings it would move a character in the wrong match, so a message with a newer counter stays
// queued until the settings have caught up.
TEST(MatchSettings, ARespawnOfANewerCounterWaitsForItsSettings)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    // The client is at counter 0, so both messages with counter 1 belong to a match it does not
    // know yet. The respawn is queued first on purpose, ahead of the settings it depends on.
    MMW::Settings next;
    next.counter = 1;
    next.timeLimit = 5;
    put(h, 1, 0, MMW::respawn(1, 0, 7.f, 0.f, 9.f, 45.f, 3, 2));
    put(h, 1, 0, MMW::settings(next));
    apply(h, 1);
    MatchCharacter* hostOnClient = playerOf(h, 1, 0);
    EXPECT_EQ(WS::GetSettingsCounter(h.Device(1).settings), 1);
    // The first pass took the settings but left the respawn alone. The second pass finds counter 1
    // on both sides and applies position, rotation and skill.
    EXPECT_NE(hostOnClient->GetPosition().X, 7.f);
    apply(h, 1);
    EXPECT_EQ(hostOnClient->GetPosition().X, 7.f);
    EXPECT_EQ(hostOnClient->GetPosition().Z, 9.f);
    EXPECT_EQ(hostOnClient->GetRotation().Y, 45.f);
    EXPECT_EQ(hostOnClient->m_mpSkill, 3);
    EXPECT_EQ(hostOnClient->m_mpSkillLevel, 2);
    EXPECT_TRUE(h.Sync(1).IsLive(0));
}

// World states are paced by summed frame time, not by frame count. 100 frames of 10 ms make 1000
// ms, and one state per 50 ms gives 20 in each direction.
TEST(MatchWorldState, EachSideSendsOneEvery50MillisecondsOfFrameTime)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    h.Network().ResetCounts();
    for (int i = 0; i < 100; ++i)
        h.Frame(10);
    EXPECT_EQ(h.Network().Count(1, WS::MSG_WORLD_STATE), 20);
    EXPECT_EQ(h.Network().Count(0, WS::MSG_WORLD_STATE), 20);
    // The remainder of a long frame is dropped: 16 ms frames send every fourth.
    h.Network().ResetCounts();
    for (int i = 0; i < 100; ++i)
        h.Frame(16);
    // With 16 ms frames the sum passes 50 at the fourth frame (64 ms) and starts again from zero,
    // so 100 frames send 25. Carrying the 14 ms over would give 32 in the same 1600 ms.
    EXPECT_EQ(h.Network().Count(1, WS::MSG_WORLD_STATE), 25);
    // The states arrive: the client's character moved on the host.
    h.Device(1).player->SetPosition(korin::core::vector3d<float>(12.f, 0.f, 34.f));
    // Ten frames of 16 ms cover two sends, at the fourth and eighth frame, and leave time for the
    // state to arrive.
    for (int i = 0; i < 10; ++i)
        h.Frame(16);
    EXPECT_EQ(playerOf(h, 0, 1)->GetPosition().X, 12.f);
    EXPECT_EQ(playerOf(h, 0, 1)->GetPosition().Z, 34.f);
}

// Every 50 ms a client sends its world state; its own entry is in it only once its character
// exists (before that the message is its type byte alone).
TEST(MatchWorldState, AClientsOwnEntryGoesOutOnlyOnceItsCharacterExists)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.Connect());
    ASSERT_TRUE(h.Join(0));
    ASSERT_TRUE(h.AwaitSettings(1, 50));
    MatchDevice& client = h.Device(1);
    h.Network().ResetCounts();
    // The game message's payload in the last datagram posted: header 13, type 7 and length 2.
    const auto lastPayloadSize = [&] { return h.Network().InFlight.back().bytes.size() - 16; };
    h.With(1,
           [&]
           {
               // The synchroniser is built by hand and not initialised, which is the state in
               // which it has no character for its own slot yet.
               client.sync = std::make_unique<WorldSynchronizer>(&client.world);
               client.gameplay.Sync = client.sync.get();
               // Passing 50 ms as the elapsed time makes a state due at once, without running
               // frames.
               client.sync->SendWorldState(50);
           });
    ASSERT_EQ(h.Network().Count(0, WS::MSG_WORLD_STATE), 1);
    EXPECT_EQ(lastPayloadSize(), 1u);
    h.With(1,
           [&]
           {
               client.sync->Init();
               client.sync->SendWorldState(50);
           });
    ASSERT_EQ(h.Network().Count(0, WS::MSG_WORLD_STATE), 2);
    // After Init the payload is the type byte, one slot byte and the slot's sync state, hence 2
    // plus its size.
    EXPECT_EQ(lastPayloadSize(), 2u + static_cast<std::size_t>(client.sync->GetSlot(1).syncStateSize));
}

// Entries are applied in message order and the first unusable one ends the message. What came
// before it stays applied and what follows is lost, even for slots that are fine.
TEST(MatchWorldState, EntriesApplyOneByOneAndStopAtTheFirstUnusableSlot)
{
    const std::string a(MatchCharacter::k_syncSize, '\0');
    // Builds a full-size sync state that is zero except for its first four bytes, which hold the X
    // position as a float.
    auto record = [](float x)
    {
        std::string r(MatchCharacter::k_syncSize, '\0');
        std::memcpy(&r[0], &x, 4);
        return r;
    };
    // `slot0` and `slot2` are the X positions expected on the client afterwards; 0 means the entry
    // was not applied.
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::uint8_t, std::string>> entries;
        bool unspawnSlot2;
        float slot0;
        float slot2;
    };
    // In the second case slot 0 takes 5, slot 7 has no character in a match of three, and slot 2
    // keeps 0 although its entry is good. In the last case four bytes would be enough for an X,
    // but an incomplete entry is not applied in part: read as a float they would give a tiny
    // non-zero value.
    const Case cases[] = {
        {"all usable", {{0, record(5.f)}, {2, record(6.f)}}, false, 5.f, 6.f},
        {"a slot without a character", {{0, record(5.f)}, {7, record(1.f)}, {2, record(6.f)}}, false, 5.f, 0.f},
        {"an unspawned character", {{2, record(6.f)}, {0, record(5.f)}}, true, 0.f, 0.f},
        {"a slot outside the match", {{200, record(1.f)}, {0, record(5.f)}}, false, 0.f, 0.f},
        {"an entry cut short", {{0, record(5.f)}, {2, std::string(4, '\x01')}}, false, 5.f, 0.f},
    };
    for (const Case& c : cases)
    {
        MatchHarness h(matchOptions(2));
        ASSERT_TRUE(h.StartMatch());
        MatchCharacter* s0 = playerOf(h, 1, 0);
        MatchCharacter* s2 = playerOf(h, 1, 2);
        // Both characters start from the origin so that an X of 0 proves that nothing was written.
        // Slots 0 and 2 are used because slot 1 is the client's own.
        s0->SetPosition(korin::core::vector3d<float>());
        s2->SetPosition(korin::core::vector3d<float>());
        s2->Unspawned = c.unspawnSlot2;
        put(h, 1, 0, MMW::worldState(c.entries));
        apply(h, 1);
        EXPECT_EQ(s0->GetPosition().X, c.slot0) << c.what;
        EXPECT_EQ(s2->GetPosition().X, c.slot2) << c.what;
    }
    (void)a;
}

// The client only reports the hit. Damage is sent as a whole number of tenths, so 12.34 becomes
// 123 and the host applies 12.3; the second decimal is lost on the way.
TEST(MatchRequests, AClientsHitTravelsInTenthsAndIsAppliedByTheHost)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    MatchCharacter* hostOnClient = playerOf(h, 1, 0);
    MatchCharacter& hostPlayer = *h.Device(0).player;
    h.With(1, [&] { hostOnClient->DamageHealth(h.Device(1).player.get(), 12.34f, WS::DAMAGE_NORMAL); });
    // Not applied on the client: the host decides.
    EXPECT_TRUE(hostOnClient->Damages.empty());
    for (int i = 0; i < 6; ++i)
        h.Frame(16);
    ASSERT_EQ(hostPlayer.Damages.size(), 1u);
    EXPECT_FLOAT_EQ(hostPlayer.Damages[0].amount, 123 * 0.1f);
    // The source is the host's own copy of the attacker, since the message names players by slot.
    EXPECT_EQ(hostPlayer.Damages[0].source, playerOf(h, 0, 1));
}

// The hit type on the wire decides both the damage type and who counts as the source. Grenade and
// rocket hits arrive as normal damage, with the host's projectile object as the source in place of
// the attacker.
TEST(MatchRequests, HitTypesBecomeDamageTypesAndProjectilesBecomeTheSource)
{
    struct Case
    {
        int hitType;
        int damageType;
        int source; // 0 the attacker, 1 the grenade, 2 the rocket
    };
    // The last row sends a type without a meaning of its own: it falls back to normal damage from
    // the attacker.
    const Case cases[] = {{WS::HIT_NORMAL, WS::DAMAGE_NORMAL, 0},  {WS::HIT_HEADSHOT, WS::DAMAGE_HEADSHOT, 0},
                          {WS::HIT_GRENADE, WS::DAMAGE_NORMAL, 1}, {WS::HIT_ROCKET, WS::DAMAGE_NORMAL, 2},
                          {WS::HIT_MELEE, WS::DAMAGE_MELEE, 0},    {9, WS::DAMAGE_NORMAL, 0}};
    for (const Case& c : cases)
    {
        // The projectiles are declared before the harness so that they are destroyed after the
        // world that lists them.
        MatchGrenade grenade(match::GRENADE);
        MatchRocket rocket(match::ROCKET);
        MatchHarness h(matchOptions(1));
        h.Device(0).world.AddObject(&grenade);
        h.Device(0).world.AddObject(&rocket);
        ASSERT_TRUE(h.StartMatch());
        // Victim slot 0, attacker slot 1, and 250 tenths of damage.
        put(h, 0, 0, MMW::hit(0, 1, static_cast<std::int8_t>(c.hitType), 250));
        apply(h, 0);
        const MatchCharacter& victim = *h.Device(0).player;
        ASSERT_EQ(victim.Damages.size(), 1u) << c.hitType;
        EXPECT_EQ(victim.Damages[0].type, c.damageType) << c.hitType;
        const GameObject* expected = c.source == 1   ? static_cast<GameObject*>(&grenade)
                                     : c.source == 2 ? static_cast<GameObject*>(&rocket)
                                                     : playerOf(h, 0, 1);
        EXPECT_EQ(victim.Damages[0].source, expected) << c.hitType;
        // Using a projectile as the source counts as one throw of it, so the object not involved
        // must stay at 0.
        EXPECT_EQ(grenade.Throws, c.source == 1 ? 1 : 0);
        EXPECT_EQ(rocket.Throws, c.source == 2 ? 1 : 0);
        if (c.source == 1)
        {
            EXPECT_EQ(grenade.Fuse, -1);
            EXPECT_EQ(grenade.Thrower, playerOf(h, 0, 1));
        }
    }
}

// Three hits are queued and only the grenade's gets through. The host checks the attacker's health
// for direct hits, but a grenade may go off after its thrower has died.
TEST(MatchRequests, HitsFromDeadOrNotLiveAttackersAreDropped)
{
    MatchGrenade grenade(match::GRENADE);
    MatchHarness h(matchOptions(2));
    h.Device(0).world.AddObject(&grenade);
    ASSERT_TRUE(h.StartMatch());
    MatchCharacter& victim = *h.Device(0).player;
    // World states waiting now would bring the attacker's health back.
    apply(h, 0);
    playerOf(h, 0, 1)->m_health = 0.f;
    put(h, 0, 0, MMW::hit(0, 1, WS::HIT_NORMAL, 100));
    // A dead attacker's grenade still hurts.
    put(h, 0, 0, MMW::hit(0, 1, WS::HIT_GRENADE, 100));
    // A dead victim takes nothing; a slot outside the match is no victim.
    put(h, 0, 1, MMW::hit(9, 2, WS::HIT_NORMAL, 100));
    apply(h, 0);
    // The single entry has the grenade as its source, so it cannot be the dead attacker's direct
    // hit that slipped through.
    ASSERT_EQ(victim.Damages.size(), 1u);
    EXPECT_EQ(victim.Damages[0].source, &grenade);
    // Damage saturates in 16 bits when sent.
    h.With(2, [&] { playerOf(h, 2, 0)->DamageHealth(h.Device(2).player.get(), 1e9f, WS::DAMAGE_NORMAL); });
    for (int i = 0; i < 6; ++i)
        h.Frame(16);
    // 1e9 in tenths does not fit in 16 bits, so it is sent as the maximum 32767 and arrives as
    // 3276.7. Without the clamp a huge hit could wrap to a small or negative one.
    ASSERT_EQ(victim.Damages.size(), 2u);
    EXPECT_FLOAT_EQ(victim.Damages[1].amount, 32767 * 0.1f);
}

// The path is request from client 1 to the host, respawn from the host to both clients, then a
// confirmation from client 1 alone. The character does not move until the host's message is back.
TEST(MatchRequests, ARespawnGoesThroughTheHostAndIsConfirmed)
{
    MatchHarness h(matchOptions(2));
    ASSERT_TRUE(h.StartMatch());
    MatchCharacter& own = *h.Device(1).player;
    MatchCharacter* copyOnHost = playerOf(h, 0, 1);
    // The spawn position is set on the host's copy only, so finding 300 on the clients shows that
    // the host chose the place. Skill and level travel the other way, from the client's request.
    copyOnHost->SpawnPosition = korin::core::vector3d<float>(300.f, 0.f, -40.f);
    own.m_mpSkill = 5;
    own.m_mpSkillLevel = 3;
    const int respawns = own.Respawns;
    h.Network().ResetCounts();
    h.With(1, [&] { own.Respawn(); });
    // Only asked for.
    EXPECT_EQ(own.Respawns, respawns);
    for (int i = 0; i < 10; ++i)
        h.Frame(16);
    // The first argument of Count is the receiving device: one request and one confirmation to the
    // host, one respawn to each client.
    EXPECT_EQ(h.Network().Count(0, WS::MSG_RESPAWN_REQUEST), 1);
    EXPECT_EQ(h.Network().Count(1, WS::MSG_RESPAWN), 1);
    EXPECT_EQ(h.Network().Count(2, WS::MSG_RESPAWN), 1);
    EXPECT_EQ(h.Network().Count(0, WS::MSG_RESPAWN_CONFIRM), 1);
    EXPECT_EQ(own.Respawns, respawns + 1);
    EXPECT_EQ(own.GetPosition().X, 300.f);
    EXPECT_EQ(playerOf(h, 2, 1)->GetPosition().X, 300.f);
    EXPECT_EQ(copyOnHost->m_mpSkill, 5);
    EXPECT_EQ(playerOf(h, 2, 1)->m_mpSkillLevel, 3);
    for (int d = 0; d < 3; ++d)
        EXPECT_TRUE(h.Sync(d).IsLive(1)) << d;
    // The host's copy leaves the awaiting state through the confirmation, which makes the player
    // live again.
    EXPECT_EQ(copyOnHost->GetState() & match::STATE_AWAITING, 0u);
}

// An action called on the own character is sent to the host and performed only when the host's
// copy returns. Performing it locally as well would count it twice on the device that asked.
TEST(MatchRequests, ObjectiveActionsTakeEffectOnceOnEveryDevice)
{
    // The order matters for the defuser count: the start must come before the cancel, which stands
    // last so that the count is back at 0 after the loop.
    const int types[] = {WS::MSG_CAPTURE_FLAG,       WS::MSG_RESCUE_FLAG,           WS::MSG_RETURN_FLAG,
                         WS::MSG_CANCEL_RETURN_FLAG, WS::MSG_RETURN_FLAG_COMPLETED, WS::MSG_START_DEFUSE_BOMB,
                         WS::MSG_CANCEL_DEFUSE_BOMB};
    MatchHarness h(matchOptions(2));
    ASSERT_TRUE(h.StartMatch());
    MatchCharacter& own = *h.Device(1).player;
    for (int type : types)
    {
        h.With(1,
               [&]
               {
                   switch (type)
                   {
                   case WS::MSG_CAPTURE_FLAG:
                       own.CaptureFlag();
                       break;
                   case WS::MSG_RESCUE_FLAG:
                       own.RescueFlag();
                       break;
                   case WS::MSG_RETURN_FLAG:
                       own.ReturnFlag();
                       break;
                   case WS::MSG_CANCEL_RETURN_FLAG:
                       own.CancelReturnFlag();
                       break;
                   case WS::MSG_RETURN_FLAG_COMPLETED:
                       own.ReturnFlagCompleted();
                       break;
                   case WS::MSG_START_DEFUSE_BOMB:
                       own.StartDefuseBomb();
                       break;
                   default:
                       own.CancelDefuseBomb();
                       break;
                   }
               });
        EXPECT_EQ(own.Actions[type], 0) << "performed before the host's copy came back: " << type;
        for (int i = 0; i < 8; ++i)
            h.Frame(16);
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(playerOf(h, d, 1)->Actions[type], 1) << "device " << d << " type " << type;
        if (type == WS::MSG_START_DEFUSE_BOMB)
        {
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(h.Sync(d).GetDefuserCount(), 1) << d;
        }
    }
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(h.Sync(d).GetDefuserCount(), 0) << d;
    // A slot outside the match is ignored by the host.
    put(h, 0, 1, MMW::objective(WS::MSG_CAPTURE_FLAG, 9));
    apply(h, 0);
    // The count is still 1 from the loop, so the message for slot 9 was not credited to another
    // player.
    EXPECT_EQ(playerOf(h, 0, 1)->Actions[WS::MSG_CAPTURE_FLAG], 1);
}

// The host alone is given no projectiles. A grenade is passed on whether or not the host can throw
// one itself, while a rocket needs a free one on the host and is dropped there.
TEST(MatchRequests, GrenadesAreRelayedToEveryOtherLinkSlotRocketsNeedAFreeRocket)
{
    // Made before the harness: they outlive the worlds' lists.
    std::vector<std::unique_ptr<MatchGrenade>> grenades;
    std::vector<std::unique_ptr<MatchRocket>> rockets;
    MatchHarness h(matchOptions(3));
    // Clients 1 to 3 each get one grenade and one rocket, stored at index d - 1.
    for (int d = 1; d < 4; ++d)
    {
        grenades.push_back(std::make_unique<MatchGrenade>(match::GRENADE));
        rockets.push_back(std::make_unique<MatchRocket>(match::ROCKET));
        h.Device(d).world.AddObject(grenades.back().get());
        h.Device(d).world.AddObject(rockets.back().get());
    }
    ASSERT_TRUE(h.StartMatch());
    const korin::core::vector3d<float> at(1.f, 2.f, 3.f);
    const korin::core::vector3d<float> velocity(0.f, 5.f, 10.f);
    h.With(1,
           [&]
           {
               EXPECT_TRUE(h.Sync(1).RequestThrowGrenade(match::GRENADE, h.Device(1).player.get(), at, velocity, 1500));
               // True means that the request was sent, not that a rocket flies: the host drops
               // this one later.
               EXPECT_TRUE(h.Sync(1).RequestThrowRocket(match::ROCKET, h.Device(1).player.get(), at, velocity));
               // A network copy throws nothing of its own.
               EXPECT_FALSE(h.Sync(1).RequestThrowGrenade(match::GRENADE, playerOf(h, 1, 2), at, velocity, 1500));
           });
    for (int i = 0; i < 10; ++i)
        h.Frame(16);
    // The host has no free grenade and no rocket: the grenade still goes on, the rocket not.
    EXPECT_EQ(grenades[0]->Throws, 0);
    for (int d : {2, 3})
    {
        const MatchGrenade& g = *grenades[static_cast<std::size_t>(d - 1)];
        EXPECT_EQ(g.Throws, 1) << d;
        EXPECT_EQ(g.Thrower, playerOf(h, d, 1));
        EXPECT_EQ(g.GetOwner(), playerOf(h, d, 1));
        EXPECT_EQ(g.Fuse, 1500);
        EXPECT_EQ(g.Velocity.Z, 10.f);
        EXPECT_EQ(g.GetPosition().Y, 2.f);
        // The flag marks the grenade as a copy of another device's throw.
        EXPECT_NE(g.GetFlags() & match::FLAG_NETWORK_COPY, 0);
        EXPECT_EQ(g.ActivatedBy, playerOf(h, d, 1));
        EXPECT_EQ(rockets[static_cast<std::size_t>(d - 1)]->Throws, 0) << d;
    }
}

// A match state is taken if its serial is not older than the last one applied and its settings
// counter fits the current match.
TEST(MatchState, TheCurrentSerialIsAppliedAgainAnOlderOneIgnored)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    const int serial = WS::GetMatchStateSerial(h.Device(1).settings);
    // The steps below use serial - 1, which must not become negative.
    ASSERT_GT(serial, 0);
    MMW::MatchState state;
    state.counter = 0;
    // Both players are listed with the outfits they already have, so the steps differ only in
    // serial, counter and kills.
    state.players = {{0, "Host", h.Sync(0).GetSlot(0).info.outfit, 11, 1000},
                     {1, "Client1", h.Sync(0).GetSlot(1).info.outfit, 12, 2000}};
    struct Step
    {
        int serial;
        int counter;
        std::int16_t kills;
        std::int16_t expected;
    };
    // Kills go 5, then 6 under the same serial. The older serial and the wrong counter both leave
    // 6, and a newer serial with the right counter brings 7.
    const Step steps[] = {
        {serial, 0, 5, 5}, {serial, 0, 6, 6}, {serial - 1, 0, 9, 6}, {serial + 1, -1, 9, 6}, {serial + 2, 0, 7, 7}};
    for (const Step& s : steps)
    {
        state.serial = s.serial;
        state.counter = s.counter;
        state.scores[0].kills = s.kills;
        state.scores[0].takingPart = true;
        put(h, 1, 0, MMW::matchState(state));
        apply(h, 1);
        EXPECT_EQ(h.Sync(1).GetMatchBlock().scores[0].kills, s.expected) << "serial " << s.serial;
    }
}

TEST(MatchState, AClientFollowsTheHostsDefuseBarAndBombClock)
{
    // Each side's HUD with its match bar and defuse bar; made before the harness, which goes
    // first.
    Hud huds[2];
    for (Hud& hud : huds)
        for (int which : {Hud::k_topBar, Hud::k_bottomBar})
            hud.m_progressBars[which] = new ProgressBar(nullptr, nullptr, nullptr);
    MatchHarness h(matchOptions(1, WS::MATCH_DEFUSE_THE_BOMB));
    ASSERT_TRUE(h.StartMatch());
    for (int d = 0; d < 2; ++d)
        h.Device(d).gameplay.TheHud = &huds[d];
    ProgressBar& hostDefuse = *huds[0].m_progressBars[Hud::k_bottomBar];
    ProgressBar& clientDefuse = *huds[1].m_progressBars[Hud::k_bottomBar];
    ProgressBar& clientClock = *huds[1].m_progressBars[Hud::k_topBar];
    const unsigned defuseTime = 200; // 44/2 of the harness's constants
    // The time limit of five minutes in milliseconds, 300000.
    const unsigned limit = 5 * 60000;

    struct Step
    {
        const char* name;
        bool defusing;
        unsigned progress;
    };
    // The third step shows that a stopped bar starts again, and from the new progress of 30, not
    // the earlier 120.
    const Step steps[] = {{"a defuse under way", true, 120}, {"the defuse stopped", false, 0},
                          {"a defuse under way again", true, 30}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        h.With(0,
               [&]
               {
                   if (step.defusing)
                       hostDefuse.Start(defuseTime, step.progress, false);
                   else
                       hostDefuse.Stop();
                   h.Sync(0).SendMatchState(255);
               });
        for (int i = 0; i < 4; ++i)
            h.Frame(16);
        EXPECT_EQ(clientDefuse.running, step.defusing);
        if (step.defusing)
        {
            EXPECT_EQ(clientDefuse.maximum, defuseTime);
            EXPECT_EQ(clientDefuse.base, step.progress);
            EXPECT_FALSE(clientDefuse.reversed);
        }
        // The match bar runs again as the clock of the round, from the time already played.
        EXPECT_TRUE(clientClock.running);
        EXPECT_TRUE(clientClock.reversed);
        EXPECT_EQ(clientClock.maximum, limit);
        const int remaining = h.Sync(1).GetMatchBlock().timeRemaining;
        // Checked before the cast below, where a negative time would turn into a huge unsigned
        // number.
        ASSERT_GE(remaining, 0);
        // The bar's base is the time already played: with 299000 ms remaining it is 300000 -
        // 299000 = 1000.
        EXPECT_EQ(clientClock.base, limit - static_cast<unsigned>(remaining));
    }
}

TEST(MatchState, WhileTheGameplayStateIsSuspendedIncomingMessagesWait)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    // Empties the queue of what the start of the match left, so that the count of 1 below is the
    // confirmation alone.
    apply(h, 1);
    h.Device(1).gameplay.SetMatchSuspended(true);
    put(h, 1, 0, MMW::respawnConfirm(1));
    apply(h, 1);
    EXPECT_EQ(queued(h, 1).size(), 1u);
    h.Device(1).gameplay.SetMatchSuspended(false);
    // Counter 0 is that of the running match; a stop request with another counter would not end
    // it.
    put(h, 1, 0, MMW::stopRequest(0));
    apply(h, 1);
    EXPECT_TRUE(queued(h, 1).empty());
    EXPECT_EQ(h.Sync(1).GetMatchBlock().endState, WS::END_STOPPED);
}

// Weapon settings are matched by weapon id. The client's weapon with the host's id changes from 1
// to 77, and the one with the next id keeps its 2.
TEST(MatchMessages, AJoiningClientTakesTheHostsWeaponSettings)
{
    // Made before the harness: they outlive the worlds' lists.
    MatchWeapon onHost(match::WEAPON, 77);
    MatchWeapon onClient(match::WEAPON, 1);
    MatchWeapon other(match::WEAPON + 1, 2);
    MatchHarness h(matchOptions(1));
    h.Device(0).world.AddObject(&onHost);
    h.Device(1).world.AddObject(&onClient);
    h.Device(1).world.AddObject(&other);
    ASSERT_TRUE(h.StartMatch());
    for (int i = 0; i < 5; ++i)
        h.Frame(16);
    EXPECT_EQ(onClient.Tuning, 77);
    EXPECT_EQ(other.Tuning, 2);
    // A weapon id that no weapon has changes nothing.
    put(h, 1, 0, MMW::weaponSettings(match::WEAPON + 9, std::string("\x05\0\0\0", 4)));
    apply(h, 1);
    EXPECT_EQ(onClient.Tuning, 77);
}

TEST(MatchMessages, AnOwnSlotOutsideTheMatchLeavesIt)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.Connect());
    ASSERT_TRUE(h.Join(0));
    // Only a match server could give such an id.
    h.Device(1).link->m_connectionId = WS::k_maxPlayers;
    h.Network().ResetCounts();
    ASSERT_TRUE(h.Join(1));
    // Join succeeds, but the client takes no part: no players are counted and its character is
    // never spawned. It tells the host once that it leaves, and the host's link slot closes.
    EXPECT_EQ(h.Sync(1).GetPlayerCount(), 0);
    EXPECT_EQ(h.Device(1).player->FirstSpawns, 0);
    for (int i = 0; i < 5; ++i)
        h.Frame(16);
    EXPECT_EQ(h.Network().Count(0, WS::MSG_DISCONNECT), 1);
    EXPECT_FALSE(h.Device(0).link->IsDeviceConnected(0));
}

// Only the first confirmation is valid. Two name slots outside the match, and the last names slot
// 0 but carries 3 where the accepted one carries 0. The 999 would show up if one of them were
// taken.
TEST(MatchMessages, ScoreConfirmationsChangeOnlyTheSlotsOfTheMatch)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    put(h, 0, 0, MMW::confirmScore(0, 1, 250));
    put(h, 0, 0, MMW::confirmScore(0, 12, 999));
    put(h, 0, 0, MMW::confirmScore(0, -1, 999));
    put(h, 0, 0, MMW::confirmScore(3, 0, 999));
    apply(h, 0);
    EXPECT_EQ(h.Sync(0).GetXpDuringMatch(1), 250);
    EXPECT_EQ(h.Sync(0).GetXpDuringMatch(0), 0);
    // The host repeats the one it took to everybody.
    for (int i = 0; i < 5; ++i)
        h.Frame(16);
    EXPECT_EQ(h.Sync(1).GetXpDuringMatch(1), 250);
}

} // namespace
} // namespace test
} // namespace tarn

namespace tarn
{
namespace test
{

// The line the program prints as it ends: both devices' lines agree on the players, the
// settings counter and the scores; the world states counted are those the other side sent.
TEST(MatchLine, HostAndClientDescribeTheSameMatchFromTheirOwnSlots)
{
    MatchHarness h(matchOptions(1));
    ASSERT_TRUE(h.StartMatch());
    h.Network().ResetCounts();
    // States were already received while the match started, so the later count is taken as a
    // difference.
    const int before = h.Sync(1).GetWorldStatesReceived();
    const std::int64_t hostTime = h.Sync(0).GetGameTimeMs();
    for (int i = 0; i < 100; ++i)
        h.Frame(10);
    EXPECT_EQ(h.Network().Count(1, WS::MSG_WORLD_STATE), 20);
    EXPECT_EQ(h.Sync(1).GetWorldStatesReceived() - before, 20);
    EXPECT_EQ(h.Sync(0).GetGameTimeMs() - hostTime, 1000);
    // The host counts a kill and sends the match state, as its hit handling does.
    h.With(0, [&] {
        // Slot 0 kills slot 1, which gives 1/0 and 0/1 in the score part of the line.
        h.Sync(0).CountKill(playerOf(h, 0, 0), playerOf(h, 0, 1), false);
        h.Sync(0).SendMatchState(WS::k_allSlots);
    });
    for (int i = 0; i < 10; ++i)
        h.Frame(16);

    char host[512], client[512];
    const int hostLength = h.Sync(0).DescribeMatch(host, sizeof host);
    h.Sync(1).DescribeMatch(client, sizeof client);
    // The return value is the length of the text without its terminator.
    EXPECT_EQ(hostLength, static_cast<int>(std::string(host).size()));
    const std::string hostLine(host), clientLine(client);
    // A search limited to position 0 tests for a prefix. The time that follows may differ between
    // the devices and is left out of the comparison.
    EXPECT_EQ(hostLine.rfind("match slot=0 players=2 settings=0 time_ms=", 0), 0u) << hostLine;
    EXPECT_EQ(clientLine.rfind("match slot=1 players=2 settings=0 time_ms=", 0), 0u) << clientLine;
    // From the first score on, both lines are the same.
    const auto scores = [](const std::string& line) { return line.substr(line.find(" score0=")); };
    EXPECT_EQ(scores(hostLine), " score0=1/0/live score1=0/1/live teams=0/0 end=running") << hostLine;
    EXPECT_EQ(scores(clientLine), scores(hostLine)) << clientLine;

    // A buffer too small holds the line's start; the length is still the whole line's.
    char small[12];
    EXPECT_EQ(h.Sync(0).DescribeMatch(small, sizeof small), hostLength);
    // Twelve bytes hold eleven characters and the terminator, so the buffer reads "match slot=".
    EXPECT_EQ(std::string(small), hostLine.substr(0, sizeof small - 1));
}

} // namespace test
} // namespace tarn
