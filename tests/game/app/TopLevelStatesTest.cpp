// The top-level states inside the game application: the step-by-step loading state over a
// gameplay double, the front end's first entry (language choice and save), its screen-ratio
// variable, its later entries and the credits after the last world, and the preloading state.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/FlashMenu.h"
#include "game/world/CustomSceneManager.h"
#include "game/app/TopLevelStates.h"
#include "game/ui/HUDEngine.h"
#include "tests/game/app/GameAppFixture.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn
{
namespace test
{
namespace
{

constexpr int kDone = 26;

class LoadingHud : public Hud
{
public:
    class Control : public HUDControl
    {
    public:
        Control(CallLog* log, HUDEngine& engine) : HUDControl(-1, engine, nullptr), Log(log) {}
        void DeActivate() override { Log->push_back("hud.control.DeActivate"); }
        CallLog* Log;
    };

    explicit LoadingHud(CallLog* log) : Log(log), LoadingControl(log, Engine) {}
    HUDControl* GetLoadingControl() const override { return const_cast<Control*>(&LoadingControl); }
    void HideLoading() override { Log->push_back("hud.HideLoading"); }
    void AllowStartNextLevel() override { Log->push_back("hud.AllowStartNextLevel"); }

    CallLog* Log;
    HUDEngine Engine;
    Control LoadingControl;
};

class MusicWorld : public World
{
public:
    explicit MusicWorld(CallLog* log) : Log(log) {}
    void StartAmbientMusic() override { Log->push_back("world.StartAmbientMusic"); }
    CallLog* Log;
};

// A gameplay state whose level load takes `Steps` calls.
class LoadingGameplay : public Gameplay
{
public:
    explicit LoadingGameplay(CallLog* log) : Log(log), HudDouble(log), WorldDouble(log) {}
    Hud* GetHud() const override { return const_cast<LoadingHud*>(&HudDouble); }
    World* GetWorld() const override { return const_cast<MusicWorld*>(&WorldDouble); }
    void LoadWorld(bool& done) override
    {
        ++Calls;
        Log->push_back("gameplay.LoadWorld");
        done = Calls >= Steps;
    }
    void UnloadWorld() override { Log->push_back("gameplay.UnloadWorld"); }
    void GetIndexesForWorld(int, int& chapter, int& position) const override
    {
        chapter = Chapter;
        position = 0;
    }

    CallLog* Log;
    LoadingHud HudDouble;
    MusicWorld WorldDouble;
    int Steps = 3;
    int Calls = 0;
    int Chapter = -1;
};

class TopLevelStatesTest : public GameAppFixture
{
protected:
    void SetUp() override
    {
        GameAppFixture::SetUp();
        resetSettings();
    }

    int count(const std::string& call) const { return static_cast<int>(std::count(Log.begin(), Log.end(), call)); }

    // The application over a loading state (leaving on "done" to a plain state) with the
    // gameplay double.
    void startLoading()
    {
        writeAutomat({topState(16, {AutomatTransition({conditionOf(kDone)}, 1)}), topState(7, {})});
        start(0);
        Gameplay::s_instance = &Play;
        take();
    }

    LoadingState* loadingState() const { return dynamic_cast<LoadingState*>(App->GetAutomat()->GetState(0)); }

    LoadingGameplay Play{&Log};
};

TEST_F(TopLevelStatesTest, LoadingRunsOneStepPerFrameAndEndsAtOnceOutsideTheChapterTable)
{
    Play.Steps = 4;
    startLoading();
    // The first frame enters the automat (an update of 0 ms) and then updates it: two steps.
    frameAfter(16);
    EXPECT_EQ(Play.Calls, 2);
    EXPECT_EQ(count("hud.control.DeActivate"), 1);
    EXPECT_TRUE(App->IsLoading());
    EXPECT_FALSE(iLoadingFinished);
    frameAfter(16);
    EXPECT_EQ(Play.Calls, 3);
    EXPECT_FALSE(iLoadingFinished);
    frameAfter(16);
    EXPECT_EQ(Play.Calls, 4);
    // Done: a world outside the chapter table is ready at once, with its ambient music.
    EXPECT_TRUE(iLoadingFinished);
    EXPECT_TRUE(loadingState()->IsReady());
    EXPECT_FALSE(App->IsLoading());
    EXPECT_EQ(count("world.StartAmbientMusic"), 1);
    EXPECT_EQ(count("hud.AllowStartNextLevel"), 0);
    // The transition is carried out at the next frame, and no step runs any more.
    frameAfter(16);
    EXPECT_EQ(Play.Calls, 4);
    EXPECT_EQ(App->GetCurrentState(), App->GetAutomat()->GetState(1));
    EXPECT_EQ(count("hud.HideLoading"), 1);
}

TEST_F(TopLevelStatesTest, LoadingAWorldOfTheChapterTableWaitsForTheStartCommand)
{
    Play.Chapter = 2;
    Play.Steps = 1;
    startLoading();
    frameAfter(16);
    frameAfter(16);
    EXPECT_TRUE(iLoadingFinished);
    EXPECT_FALSE(loadingState()->IsReady());
    EXPECT_EQ(count("hud.AllowStartNextLevel"), 1);
    EXPECT_EQ(count("world.StartAmbientMusic"), 0);
    EXPECT_EQ(App->GetCurrentState(), loadingState());

    // A change of section is ready at once even inside the table.
    Play.SetQuitResult(Gameplay::k_quitNextSection);
    Play.Calls = 0;
    loadingState()->FocusGain();
    frameAfter(16);
    EXPECT_TRUE(loadingState()->IsReady());

    loadingState()->SetReady();
    frameAfter(16);
    EXPECT_EQ(App->GetCurrentState(), App->GetAutomat()->GetState(1));
}

TEST_F(TopLevelStatesTest, LeavingTheLoadingStateKeepsOrUnloadsTheWorldByQuitResult)
{
    startLoading();
    struct Case
    {
        int result;
        bool unloads;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}};
    for (const Case& c : cases)
    {
        Log.clear();
        App->SetLoading(false);
        Play.SetQuitResult(c.result);
        loadingState()->FocusLost();
        EXPECT_EQ(count("gameplay.UnloadWorld"), c.unloads ? 1 : 0) << c.result;
        EXPECT_EQ(App->IsLoading(), c.unloads) << c.result;
        EXPECT_EQ(count("hud.HideLoading"), 1) << c.result;
    }
}

class FrontEndTest : public TopLevelStatesTest
{
protected:
    // The application over a single front-end state, with the menus it pushes.
    void startFrontEnd(int width, int height)
    {
        writeAutomat({topState(4, {}, 777)});
        start(0, width, height);
        Menus = static_cast<FrontEndMenus*>(MenuManager::s_instance);
        for (const char* name : {"menu_Logo", "menu_Background", "menu_StartMenu", "menu_credit"})
        {
            Owned.push_back(std::make_unique<RecordingMenu>(&Log, name));
            Menus->Menus.push_back(Owned.back().get());
        }
        take();
    }

    FlashMenu* frontEnd() const { return dynamic_cast<FlashMenu*>(App->GetAutomat()->GetState(0)); }

    FrontEndMenus* Menus = nullptr;
    std::vector<std::unique_ptr<RecordingMenu>> Owned;
};

TEST_F(FrontEndTest, FirstFocusWithoutALanguageChoosesEnglishAndSavesIt)
{
    ASSERT_EQ(GameSettings::GetInstance()->GetLanguage(), 9);
    startFrontEnd(1024, 600);
    ASSERT_FALSE(std::filesystem::exists(Folder / "data/SaveGame.bin"));
    frameAfter(16);

    EXPECT_EQ(GameSettings::GetInstance()->GetLanguage(), 0);
    EXPECT_EQ(App->GetStringMgr()->GetLanguage(), 0);
    const std::string saved = readBytes(Folder / "data/SaveGame.bin");
    ASSERT_GE(saved.size(), static_cast<std::size_t>(SAVE_OFFSET_LANGUAGE + 4));
    EXPECT_EQ(saved.substr(SAVE_OFFSET_LANGUAGE, 4), std::string(4, '\0'));
    EXPECT_EQ(count("menus.LoadSWF(777)"), 1);
    EXPECT_EQ(count("menus.PushMenu(menu_Logo)"), 1);
    EXPECT_EQ(count("menus.PushMenu(menu_StartMenu)"), 0);
    EXPECT_FALSE(frontEnd()->IsFirstFocus());
}

TEST_F(FrontEndTest, StandardRatioVariableFollowsTheScreen)
{
    struct Case
    {
        int width, height;
        bool standard;
    } cases[] = {{1024, 600, false}, {800, 600, true}, {1024, 768, true}, {800, 480, false}};
    for (const Case& c : cases)
        EXPECT_EQ(FlashMenu::IsStandardRatio(c.width, c.height), c.standard) << c.width << "x" << c.height;
    EXPECT_FALSE(FlashMenu::IsStandardRatio(800, 0));

    startFrontEnd(1024, 600);
    frameAfter(16);
    EXPECT_EQ(count("menus.Set(isStandardRatio,false)"), 1);
    EXPECT_EQ(count("menus.Set(isGyroAvailable,false)"), 1);
}

TEST_F(FrontEndTest, FrontEndRunsInAFourToThreeWindow)
{
    startFrontEnd(800, 600);
    frameAfter(16);
    EXPECT_EQ(count("menus.Set(isStandardRatio,true)"), 1);
}

TEST_F(FrontEndTest, LaterFocusShowsTheStartMenuAndTheCreditsAfterTheLastWorld)
{
    startFrontEnd(1024, 600);
    Gameplay::s_instance = &Play;
    frameAfter(16);
    frontEnd()->FocusLost();
    take();

    Play.SetQuitResult(Gameplay::k_quitLastWorld);
    frontEnd()->FocusGain();
    EXPECT_EQ(Log,
              (CallLog{"menus.LoadSWF(777)", "menus.Set(isStandardRatio,false)", "menus.Set(isGyroAvailable,false)",
                       "menus.Set(isKorean,false)", "menus.PushMenu(menu_Background)", "menus.PushMenu(menu_StartMenu)",
                       "menus.PushMenu(menu_Logo)", "menus.PlayAnim(menu_Background,GoFullScreen)",
                       "menus.PushMenu(menu_credit)"}));
    EXPECT_EQ(Play.GetQuitResult(), Gameplay::k_quitNone);
    // The language is known now: it is not chosen or saved again.
    EXPECT_FALSE(std::filesystem::exists(Folder / "data/SaveGame.bin.tmp"));
}

TEST_F(FrontEndTest, TheFrontEndPlaysItsMusicOnlyWhileAMenuIsVisible)
{
    startFrontEnd(1024, 600);
    frameAfter(16);
    // No visible menu: the front end is done at once and plays nothing.
    EXPECT_TRUE(frontEnd()->HavePopped());
    Menus->Visible = true;
    EXPECT_FALSE(frontEnd()->HavePopped());
    frameAfter(16);
    EXPECT_EQ(count("menus.Update(16)"), 1);
    // Asking for the 3D background stops the drawing until it is loaded, which it cannot be yet.
    frontEnd()->SetShow3D(true);
    EXPECT_FALSE(frontEnd()->ShouldRender());
    frameAfter(16);
    EXPECT_FALSE(frontEnd()->Is3DLoaded());
}

TEST_F(FrontEndTest, TheBackgroundHoldsTheDevicesSceneWhileShown)
{
    GameSceneManager = true;
    startFrontEnd(1024, 600);
    frameAfter(16);
    Menus->Visible = true;
    CustomSceneManager* scene = Device->Scene;
    ASSERT_NE(scene, nullptr);
    korin::scene::CEmptySceneNode* leftOver = new korin::scene::CEmptySceneNode();
    scene->getRootSceneNode()->addChild(leftOver);
    leftOver->drop();

    // Without its scene file the background is an empty scene.
    frontEnd()->SetShow3D(true);
    frameAfter(16);
    EXPECT_TRUE(frontEnd()->Is3DLoaded());
    EXPECT_EQ(scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_ROOT), nullptr);
    frontEnd()->FocusLost();

    // With it, the room is built into the scene and seen through its camera.
    writeBytes(Folder / "FrontEnd3D.bdae", tarn::test::bdae::roomScene("shaders/"));
    frontEnd()->SetShow3D(true);
    frameAfter(16);
    ASSERT_TRUE(frontEnd()->Is3DLoaded());
    korin::scene::ISceneNode* room = scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_ROOT);
    ASSERT_NE(room, nullptr);
    EXPECT_NE(scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH, room), nullptr);
    ASSERT_NE(scene->getActiveCamera(), nullptr);
    EXPECT_EQ(scene->getActiveCamera()->getType(), korin::scene::ESNT_COLLADA_CAMERA);
    EXPECT_TRUE(frontEnd()->ShouldRender());
    EXPECT_EQ(scene->GetAnimationTime(), 32.f);
    frameAfter(16);
    EXPECT_EQ(scene->GetAnimationTime(), 48.f);

    // Leaving the front end clears the scene.
    frontEnd()->FocusLost();
    EXPECT_FALSE(frontEnd()->Is3DLoaded());
    EXPECT_TRUE(scene->getRootSceneNode()->getChildren().empty());
}

TEST_F(TopLevelStatesTest, PreloadingLoadsTheFrontEndOncePerFocusAndIsDoneAfterItsFirstUpdate)
{
    writeAutomat({topState(21, {}), topState(20, {}, 99)});
    start(0);
    take();
    frameAfter(16);
    frameAfter(16);
    frameAfter(16);
    EXPECT_EQ(count("menus.LoadSWF(5147)"), 1);
    auto* preloading = dynamic_cast<PreloadingState*>(App->GetAutomat()->GetState(0));
    ASSERT_NE(preloading, nullptr);
    EXPECT_TRUE(preloading->IsFinished());
    preloading->FocusLost();
    preloading->FocusGain();
    EXPECT_FALSE(preloading->IsFinished());
    preloading->Update(16);
    EXPECT_TRUE(preloading->IsFinished());
    EXPECT_EQ(count("menus.LoadSWF(5147)"), 2);

    // The movie state: done at once, counting its time, and without the menu overlay.
    auto* movie = dynamic_cast<MovieState*>(App->GetAutomat()->GetState(1));
    ASSERT_NE(movie, nullptr);
    movie->FocusGain();
    movie->Update(16);
    EXPECT_TRUE(movie->IsFinished());
    EXPECT_EQ(movie->GetElapsed(), 16);
    movie->FocusLost();
}

} // namespace
} // namespace test
} // namespace tarn
