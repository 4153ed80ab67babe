// The name tags over a small HUD movie: the pool shared by more characters than clips (a
// freed clip goes to the next character with its name), clips the movie lacks never handed
// out, the visibility check's pace and its allies seen through each other, the health bar's
// frame, the placement on the HUD stage, the target tags with their fade, remote players'
// colours, and the clickable hint's texts through the glyph pass.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuDisplayName.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "tests/game/ui/HudAimFixture.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace
{

using tarn::test::SwfMovie;
using V3 = korin::core::vector3d<float>;

constexpr int k_interval = 500;
constexpr int k_nearSight = 1000;
constexpr int k_matchSight = 3000;
constexpr int k_fadeNear = 100;
constexpr int k_fadeFar = 300;
constexpr int k_farAlpha = 40;
constexpr int k_remoteBits = 0x30;

// "ALLIESNAME" holds `tagClips` tags ("allyName1", ...; each with "text_name" and a
// 100-frame "HealthBar"), the target tags "displayTarget0" and "displayTarget1" (with "lbl",
// "lblOverlay" and a 3-frame "target" icon) and the clickable label "weaponName" (with "lbl").
SwfMovie tagMovie(int tagClips)
{
    SwfMovie movie;
    tarn::test::defineTextField(movie, 1, "");
    tarn::test::defineFramesClip(movie, 2, 100, {});
    tarn::test::defineLabelledClip(movie, 3, {{1, "text_name"}, {2, "HealthBar"}}, {});
    tarn::test::defineFramesClip(movie, 4, 3, {});
    tarn::test::defineLabelledClip(movie, 5, {{1, "lbl"}, {1, "lblOverlay"}, {4, "target"}}, {});
    tarn::test::defineLabelledClip(movie, 6, {{1, "lbl"}}, {});
    std::vector<std::pair<std::uint16_t, std::string>> children;
    for (int n = 1; n <= tagClips; ++n)
        children.push_back({3, "allyName" + std::to_string(n)});
    children.push_back({5, "displayTarget0"});
    children.push_back({5, "displayTarget1"});
    children.push_back({6, "weaponName"});
    tarn::test::defineLabelledClip(movie, 7, children, {});
    tarn::test::placeNamed(movie, 7, 1, "ALLIESNAME");
    movie.showFrame();
    return movie;
}

// A named soldier seen by the player unless the test says otherwise.
class Soldier : public Character
{
public:
    Soldier(const std::string& name, const V3& at) : Name(name)
    {
        m_position = at;
        m_health = 100.f;
        m_3dObjectSynchronized = true;
    }
    const char* GetCharacterName() const override { return Name.empty() ? nullptr : Name.c_str(); }
    int GetMaxHealthPoints() const override { return MaxHealth; }
    bool IsHuman() const override { return Human; }
    V3 GetHeadPosition() const override { return m_position + V3(0.f, 10.f, 0.f); }
    bool IsAllyCharacter() const override { return Ally; }
    bool IsEnemyCharacter() const override { return !Ally; }
    SceneRoom* GetRoom() const override { return InRoom; }
    bool IsUnspawned() const override { return Unspawned; }
    bool HasNetworkAnimation() const override { return Remote; }

    std::string Name;
    int MaxHealth = 100;
    bool Human = true;
    bool Ally = true;
    SceneRoom* InRoom = nullptr;
    bool Unspawned = false;
    bool Remote = false;
};

// The player: what blocks its sight of each character (none: seen).
class Player : public Soldier
{
public:
    Player() : Soldier("", V3(0.f, 0.f, 0.f)) {}
    bool TestLineOfSight(GameObject* target, const V3&, const V3&, PhysicalMap::CollisionResult& result) override
    {
        result = PhysicalMap::CollisionResult();
        auto found = Blocked.find(target);
        if (found == Blocked.end())
            return true;
        result.type = found->second ? PhysicalMap::k_hitGameObject : 1;
        result.object = found->second;
        return false;
    }
    // Blocked by the object (null: by the level).
    std::map<GameObject*, GameObject*> Blocked;
};

class TagWorld : public World
{
public:
    Character* const* GetAllCharacters(int& count) const override
    {
        count = static_cast<int>(Characters.size());
        return Characters.data();
    }
    Character* GetMainCharacter() const override { return Main; }
    bool IsMultiplayerWorld() const override { return Multiplayer; }
    V3 GetCameraPosition() const override { return Camera; }
    std::vector<Character*> Characters;
    Character* Main = nullptr;
    bool Multiplayer = false;
    V3 Camera;
};

class MenuDisplayNameTest : public tarn::test::MenuStatesTest
{
protected:
    void SetUp() override
    {
        MenuStatesTest::SetUp();
        tarn::test::ConstantsWriter constants;
        constants.set(27, 37, k_interval);
        constants.set(27, 35, k_nearSight);
        constants.set(27, 36, k_matchSight);
        constants.set(44, 13, k_fadeNear);
        constants.set(44, 11, k_fadeFar);
        constants.set(44, 12, k_farAlpha);
        constants.set(19, 18, k_remoteBits);
        loadConstants(constants);
        loadStrings(
            {{"Menu",
              {{"Clickable_1", "Open"}, {"Clickable_2", "Take"}, {"Clickable_3", "Use"}, {"Clickable_4", "Push"}}}});
        Scene = std::make_unique<tarn::test::ProjectingScene>(Driver);
        Play.Scene = Scene.get();
        Play.TheWorld = &Level;
        Play.Controller.AttachCharacter(&Me);
        Level.Main = &Me;
        Level.Characters.push_back(&Me);
        Gameplay::s_instance = &Play;
    }

    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        Scene.reset();
        MenuStatesTest::TearDown();
    }

    // Soldiers in front of the player, each within the near sight distance.
    void addSoldiers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Soldiers.push_back(std::make_unique<Soldier>("S" + std::to_string(i), V3(100.f + i, 50.f, 10.f)));
            Level.Characters.push_back(Soldiers.back().get());
        }
    }

    MenuDisplayName& start(int tagClips)
    {
        EXPECT_TRUE(loadMenus(tagMovie(tagClips)));
        MenuDisplayName& tags = addState<MenuDisplayName>();
        tags.Init(Level);
        return tags;
    }

    // Updates of 16 ms until the next visibility check has run.
    static void untilChecked(MenuDisplayName& tags)
    {
        for (int n = 0; n < 100; ++n)
        {
            const bool checks = tags.GetCheckTimer() >= k_interval;
            tags.Update(16);
            if (checks)
                return;
        }
        ADD_FAILURE() << "no visibility check";
    }

    // The names of the visible tag clips, in clip order ("-" for a hidden one).
    std::vector<std::string> shownNames(int tagClips)
    {
        std::vector<std::string> out;
        for (int n = 1; n <= tagClips; ++n)
        {
            const std::string path = "ALLIESNAME.allyName" + std::to_string(n);
            out.push_back(visible(path.c_str()) ? textOf((path + ".text_name").c_str()) : "-");
        }
        return out;
    }

    reel::character* find(const std::string& path) { return Menus->Find(path.c_str()); }

    tarn::test::MenuGameplay Play;
    TagWorld Level;
    Player Me;
    std::vector<std::unique_ptr<Soldier>> Soldiers;
    std::unique_ptr<tarn::test::ProjectingScene> Scene;
};

TEST_F(MenuDisplayNameTest, ASixthCharacterWaitsForAFreedClipAndTakesItWithItsName)
{
    addSoldiers(6);
    // One clip more than the single-player pool: it stays hidden and unused.
    MenuDisplayName& tags = start(6);
    EXPECT_EQ(tags.GetPoolSize(), 5);
    EXPECT_EQ(tags.GetTags().size(), 6u);
    EXPECT_TRUE(visible("ALLIESNAME"));

    // The first check comes with the interval: 32 updates of 16 ms.
    int updates = 0;
    while (tags.GetTags()[0].shown == false && updates < 100)
    {
        tags.Update(16);
        ++updates;
    }
    EXPECT_EQ(updates, 33);
    EXPECT_EQ(shownNames(6), (std::vector<std::string>{"S0", "S1", "S2", "S3", "S4", "-"}));
    EXPECT_FALSE(tags.GetTags()[5].visible);
    EXPECT_FALSE(tags.GetTags()[5].shown);

    // S1 walks out of sight: its clip goes to S5, which gets its name.
    Me.Blocked[Soldiers[1].get()] = nullptr;
    untilChecked(tags);
    EXPECT_EQ(shownNames(6), (std::vector<std::string>{"S0", "S5", "S2", "S3", "S4", "-"}));
    EXPECT_FALSE(tags.GetTags()[1].shown);
    EXPECT_TRUE(tags.GetTags()[5].shown);

    // S1 comes back but every clip is taken; once S5 is unspawned, S1 has its clip and name back.
    Me.Blocked.clear();
    untilChecked(tags);
    EXPECT_FALSE(tags.GetTags()[1].shown);
    Soldiers[5]->Unspawned = true;
    untilChecked(tags);
    // S5 comes after S1 in the list: S1 found every clip taken in this check and waits for
    // the next one.
    EXPECT_FALSE(tags.GetTags()[1].shown);
    EXPECT_FALSE(tags.GetTags()[5].shown);
    untilChecked(tags);
    EXPECT_EQ(shownNames(6), (std::vector<std::string>{"S0", "S1", "S2", "S3", "S4", "-"}));
}

TEST_F(MenuDisplayNameTest, PoolInstancesWithoutAClipAreNeverReserved)
{
    addSoldiers(5);
    // Three clips for a pool of five.
    MenuDisplayName& tags = start(3);
    EXPECT_EQ(tags.GetPoolSize(), 5);
    untilChecked(tags);
    EXPECT_EQ(shownNames(3), (std::vector<std::string>{"S0", "S1", "S2"}));
    EXPECT_FALSE(tags.GetTags()[3].shown);
    EXPECT_FALSE(tags.GetTags()[4].shown);
    EXPECT_EQ(tags.ReserveTagInstance(), nullptr);

    // The multiplayer pool has nine, built once: a later world keeps it.
    Level.Multiplayer = true;
    tags.Init(Level);
    EXPECT_EQ(tags.GetPoolSize(), 5);
}

TEST_F(MenuDisplayNameTest, AnInactiveHudHidesEveryTagAtTheNextUpdate)
{
    addSoldiers(2);
    MenuDisplayName& tags = start(5);
    untilChecked(tags);
    EXPECT_EQ(shownNames(2), (std::vector<std::string>{"S0", "S1"}));

    Play.Controller.m_flashAlpha = 255.f;
    tags.Update(16);
    EXPECT_EQ(shownNames(2), (std::vector<std::string>{"-", "-"}));
    Play.Controller.m_flashAlpha = 0.f;
    untilChecked(tags);
    EXPECT_EQ(shownNames(2), (std::vector<std::string>{"S0", "S1"}));

    Play.Controller.InCutScene = true;
    tags.Update(16);
    EXPECT_EQ(shownNames(2), (std::vector<std::string>{"-", "-"}));
}

TEST_F(MenuDisplayNameTest, WhoIsSeenThroughWhat)
{
    // Rooms are only compared: two distinct addresses stand for two rooms.
    int rooms[2] = {};
    SceneRoom* roomA = reinterpret_cast<SceneRoom*>(&rooms[0]);
    SceneRoom* roomB = reinterpret_cast<SceneRoom*>(&rooms[1]);
    struct Case
    {
        const char* what;
        bool blockerAlly, tagAlly;
        SceneRoom *blockerRoom, *tagRoom;
        bool byLevel;
        float distance;
        bool healthBar;
        bool seen;
    };
    const Case cases[] = {
        {"an ally behind an ally of its room", true, true, roomA, roomA, false, 10.f, false, true},
        {"an ally behind an ally of another room", true, true, roomA, roomB, false, 10.f, false, false},
        {"an ally behind an enemy", false, true, roomA, roomA, false, 10.f, false, false},
        {"an enemy behind an ally", true, false, roomA, roomA, false, 10.f, false, false},
        {"allies outside rooms", true, true, nullptr, nullptr, false, 10.f, false, false},
        {"behind the level", true, true, roomA, roomA, true, 10.f, false, false},
        {"too far", true, true, roomA, roomA, false, 5000.f, false, false},
        {"too far with a health bar", true, true, roomA, roomA, false, 5000.f, true, true},
    };
    for (const Case& c : cases)
    {
        Soldiers.clear();
        Level.Characters = {&Me};
        Me.Blocked.clear();
        addSoldiers(2);
        Soldier& blocker = *Soldiers[0];
        Soldier& tagged = *Soldiers[1];
        blocker.Ally = c.blockerAlly;
        blocker.InRoom = c.blockerRoom;
        tagged.Ally = c.tagAlly;
        tagged.InRoom = c.tagRoom;
        tagged.m_showHealthBar = c.healthBar;
        tagged.SetPosition(V3(100.f, 50.f, c.distance));
        Me.Blocked[&tagged] = c.byLevel ? nullptr : &blocker;
        Menus.reset(new MenuFX());
        Manager->Menus = Menus.get();
        MenuDisplayName& tags = start(5);
        untilChecked(tags);
        EXPECT_EQ(tags.GetTags()[1].visible, c.seen) << c.what;
        EXPECT_EQ(tags.GetTags()[1].shown, c.seen) << c.what;
    }
}

TEST_F(MenuDisplayNameTest, TheHealthBarAndThePlacementOnTheStage)
{
    addSoldiers(1);
    Soldier& s = *Soldiers[0];
    // The head (+10) raised by 30 projects to (602, 565) on a 1024 × 600 screen.
    s.SetPosition(V3(602.f, 525.f, 10.f));
    s.m_showHealthBar = true;
    MenuDisplayName& tags = start(5);
    untilChecked(tags);
    ASSERT_TRUE(tags.GetTags()[0].shown);
    reel::character* tag = find("ALLIESNAME.allyName1");
    ASSERT_NE(tag, nullptr);
    // x = trunc(800 × (602 − 90) / 1024) / 2, y = trunc(480 × (565 − 285) / 600).
    EXPECT_DOUBLE_EQ(tag->get_x(), 200.0);
    EXPECT_DOUBLE_EQ(tag->get_y(), 224.0);
    EXPECT_TRUE(visible("ALLIESNAME.allyName1.HealthBar"));
    EXPECT_EQ(find("ALLIESNAME.allyName1.HealthBar")->get_current_frame(), 99);

    // Left of the margin the position is truncated toward zero, not floored.
    s.SetPosition(V3(89.f, 215.f, 10.f));
    tags.Update(16);
    EXPECT_DOUBLE_EQ(tag->get_x(), 0.0);
    EXPECT_DOUBLE_EQ(tag->get_y(), -24.0);
    // A non-human's tag sits 360 above its position.
    s.Human = false;
    s.SetPosition(V3(602.f, 205.f, 10.f));
    tags.Update(16);
    EXPECT_DOUBLE_EQ(tag->get_y(), 224.0);

    struct Case
    {
        float health;
        int maximum;
        int frame;
    };
    const Case cases[] = {
        {50.f, 100, 49},
        {100.f, 100, 99},
        {1.f, 100, 0},
        {0.f, 100, 0},
        {250.f, 100, 99},
        {-5.f, 100, 0},
        // No maximum: the bar stays where it was.
        {10.f, 0, 0},
    };
    for (const Case& c : cases)
    {
        s.m_health = c.health;
        s.MaxHealth = c.maximum;
        tags.UpdateCharaterHealthBar(&s);
        EXPECT_EQ(find("ALLIESNAME.allyName1.HealthBar")->get_current_frame(), c.frame) << c.health << "/" << c.maximum;
    }

    // Behind the camera: hidden at once and released.
    s.SetPosition(V3(602.f, 205.f, -10.f));
    tags.Update(16);
    EXPECT_FALSE(tags.GetTags()[0].shown);
    EXPECT_FALSE(tags.GetTags()[0].visible);
    EXPECT_FALSE(visible("ALLIESNAME.allyName1"));
}

TEST_F(MenuDisplayNameTest, TargetTagsFadeWithTheDistance)
{
    MenuDisplayName& tags = start(5);
    Soldier flag("", V3(602.f, 125.f, 10.f));
    tags.SetGenericTag(1, &flag, MenuDisplayName::GENERIC_TAG_FLAG_TEAM2, "Flag");
    EXPECT_EQ(textOf("ALLIESNAME.displayTarget1.lbl"), "Flag");
    EXPECT_EQ(textOf("ALLIESNAME.displayTarget1.lblOverlay"), "Flag");
    EXPECT_EQ(find("ALLIESNAME.displayTarget1.target")->get_current_frame(), 2);
    EXPECT_FALSE(tags.GetGenericTag(1).shown);
    // Not shown: not placed.
    tags.Update(16);
    EXPECT_DOUBLE_EQ(find("ALLIESNAME.displayTarget1")->get_x(), 0.0);

    tags.ShowGenericTag(1);
    struct Case
    {
        float distance;
        float alpha;
    };
    // Near 100, far 300, far alpha 0.4; linear in the squared distance.
    const Case cases[] = {{50.f, 1.f}, {100.f, 1.f}, {200.f, 0.775f}, {250.f, 0.60625f}, {300.f, 0.4f}, {1000.f, 0.4f}};
    for (const Case& c : cases)
    {
        Level.Camera = flag.GetPosition() + V3(c.distance, 0.f, 0.f);
        tags.Update(16);
        reel::character* clip = find("ALLIESNAME.displayTarget1");
        EXPECT_TRUE(clip->get_visible());
        EXPECT_NEAR(clip->get_cxform().m_[3][0], c.alpha, 1e-5f) << c.distance;
        // The flag's tag 175 above it: x = trunc(800 × (602 − 15) / 1024), y = trunc(480 × (300 − 300) / 600).
        EXPECT_DOUBLE_EQ(clip->get_x(), 458.0);
        EXPECT_DOUBLE_EQ(clip->get_y(), 0.0);
    }
    // Behind the camera the clip hides but stays shown, to come back.
    flag.SetPosition(V3(602.f, 125.f, -10.f));
    tags.Update(16);
    EXPECT_FALSE(visible("ALLIESNAME.displayTarget1"));
    EXPECT_TRUE(tags.GetGenericTag(1).shown);

    // Slots from scripts are checked.
    tags.SetGenericTag(2, &flag, MenuDisplayName::GENERIC_TAG_BOMB, "Bomb");
    tags.SetGenericTag(-1, &flag, MenuDisplayName::GENERIC_TAG_BOMB, "Bomb");
    tags.ShowGenericTag(7);
    tags.SetGenericTag(0, &flag, MenuDisplayName::GENERIC_TAG_BOMB, "Bomb");
    tags.ShowGenericTags();
    EXPECT_TRUE(visible("ALLIESNAME.displayTarget0"));
    tags.ClearGenericTags();
    EXPECT_FALSE(visible("ALLIESNAME.displayTarget0"));
    EXPECT_FALSE(visible("ALLIESNAME.displayTarget1"));
    EXPECT_EQ(tags.GetGenericTag(0).type, MenuDisplayName::GENERIC_TAG_NONE);
    EXPECT_EQ(tags.GetGenericTag(1).target, nullptr);
}

TEST_F(MenuDisplayNameTest, RemotePlayersAreColouredByTheirSide)
{
    WorldSynchronizer match;
    Play.Synchronizer = &match;
    addSoldiers(3);
    Soldiers[0]->Ally = false;
    Soldiers[1]->Ally = true;
    for (int i = 0; i < 2; ++i)
    {
        Soldiers[static_cast<std::size_t>(i)]->SetFlags(k_remoteBits | 1);
        Soldiers[static_cast<std::size_t>(i)]->Remote = true;
    }
    // Not a remote player: one of the two bits only.
    Soldiers[2]->SetFlags(0x10);
    Soldiers[2]->Remote = true;
    Soldiers[2]->Ally = false;
    MenuDisplayName& tags = start(5);
    const std::uint32_t before =
        static_cast<reel::edit_text_character*>(find("ALLIESNAME.allyName3.text_name"))->get_text_color().m_r;
    untilChecked(tags);
    auto colour = [&](int n)
    {
        const reel::rgba& c =
            static_cast<reel::edit_text_character*>(find("ALLIESNAME.allyName" + std::to_string(n) + ".text_name"))
                ->get_text_color();
        return std::vector<int>{c.m_r, c.m_g, c.m_b, c.m_a};
    };
    EXPECT_EQ(colour(1), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(colour(2), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(static_cast<std::uint32_t>(colour(3)[0]), before);
    Play.Synchronizer = nullptr;
}

TEST_F(MenuDisplayNameTest, TheClickableHint)
{
    MenuDisplayName& tags = start(5);
    EXPECT_FALSE(visible("ALLIESNAME.weaponName"));
    EXPECT_EQ(tags.SetClickableText(1), 1);
    EXPECT_EQ(textOf("ALLIESNAME.weaponName.lbl"), "Take");
    EXPECT_EQ(tags.SetClickableText(9), 0);
    EXPECT_EQ(textOf("ALLIESNAME.weaponName.lbl"), "Take");

    // The glyph pass fills the label with the four hints and puts its text back.
    MenuBase::SavedTextBuffer buffer;
    tags.InitDynamicText(buffer, true);
    EXPECT_EQ(textOf("ALLIESNAME.weaponName.lbl"), "OpenTakeUsePush");
    buffer.cursor = buffer.area;
    tags.InitDynamicText(buffer, false);
    EXPECT_EQ(textOf("ALLIESNAME.weaponName.lbl"), "Take");

    // The label shows only while the HUD's clickable icon is active (the HUD has none here).
    tags.Update(16);
    EXPECT_FALSE(visible("ALLIESNAME.weaponName"));
}

} // namespace
