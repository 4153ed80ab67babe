// The top-level states inside the game application: the step-by-step loading state over a
// gameplay double, the front end's first entry (language choice and save), its screen-ratio
// variable, its later entries and the credits after the last world, and the preloading state.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/FlashMenu.h"
#include "game/app/GameSettings.h"
#include "game/world/SceneObject.h"
#include "game/world/CustomSceneManager.h"
#include "game/app/TopLevelStates.h"
#include "game/ui/HUDEngine.h"
#include "tests/game/app/GameAppFixture.h"
#include "tools/writers/FrontEndSceneWriter.h"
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
    explicit LoadingHud(CallLog* log) : Log(log), LoadingControl(-1, Engine, nullptr) {}
    HUDControl* GetLoadingControl() const override { return const_cast<HUDControl*>(&LoadingControl); }
    void HideLoading() override { Log->push_back("hud.HideLoading"); }
    void AllowStartNextLevel() override { Log->push_back("hud.AllowStartNextLevel"); }

    CallLog* Log;
    HUDEngine Engine;
    HUDControl LoadingControl;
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
    EXPECT_FALSE(Play.HudDouble.LoadingControl.IsActive());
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
                       "menus.Set(isKorean,false)", "menu_Background.Show", "menus.PushMenu(menu_StartMenu)",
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

TEST_F(FrontEndTest, TheActOfTheSavedChapterChoosesTheBackgroundUntilTheHardestLevelIsUnlocked)
{
    GameSettings* settings = GameSettings::GetInstance();
    struct
    {
        int chapter, act;
    } saved[] = {{-1, 0}, {0, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {14, 2}};
    for (const auto& c : saved)
    {
        settings->UpdateSavedContext(c.chapter, 0);
        EXPECT_EQ(FlashMenu::ChooseAct(7), c.act) << c.chapter;
    }
    settings->UnlockAll();
    for (int random : {0, 1, 2, 4, 3000})
        EXPECT_EQ(FlashMenu::ChooseAct(random), random % 3) << random;
}

// Records the application's draw mask each time the scene registers it: once per pass.
class MaskProbe : public korin::scene::CEmptySceneNode
{
public:
    bool onRegisterSceneNode() override
    {
        Masks.push_back(Application::s_drawMask);
        return true;
    }
    std::vector<int> Masks;
};

TEST_F(FrontEndTest, TheBackgroundIsTheActsRoomSeenThroughItsCameraAndDrawnInTwoPasses)
{
    GameSceneManager = true;
    // The second act's room at its resource id (the others are missing), and a saved chapter
    // of the second act.
    writeAutomat({topState(4, {}, 777)}, {{FlashMenu::k_actBackgrounds[1], "data/3d/act2.bdae"}});
    writeBytes(Folder / "data/3d/act2.bdae", tarn::test::frontend::actBackground(1, "shaders/"));
    GameSettings::GetInstance()->UpdateSavedContext(6, 0);
    start(0, 1024, 600);
    Menus = static_cast<FrontEndMenus*>(MenuManager::s_instance);
    frameAfter(16);
    Menus->Visible = true;
    CustomSceneManager* scene = Device->Scene;
    ASSERT_NE(scene, nullptr);
    const int resetsAtFocus = Device->Driver->ResetChecks;
    EXPECT_EQ(resetsAtFocus, 1);

    frontEnd()->SetShow3D(true);
    frameAfter(16);
    ASSERT_TRUE(frontEnd()->Is3DLoaded());
    ASSERT_NE(frontEnd()->GetBackground(), nullptr);
    korin::scene::ISceneNode* room = frontEnd()->GetBackground()->GetRootNode();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->getParent(), scene->getRootSceneNode());
    EXPECT_NE(scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH, room), nullptr);
    korin::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getType(), korin::scene::ESNT_COLLADA_CAMERA);
    EXPECT_EQ(camera->getNearValue(), 20.0f);
    EXPECT_EQ(camera->getFarValue(), 6500.0f);
    EXPECT_FLOAT_EQ(scene->GetNearLayerFOVScale(), 1.05f);
    // The menus double has no movie: no "panel3d" clip, no panel.
    EXPECT_EQ(frontEnd()->GetPanel(), nullptr);
    EXPECT_TRUE(frontEnd()->ShouldRender());
    EXPECT_EQ(scene->GetAnimationTime(), 16.f);

    // The scene less the overlay layers, then the overlay layers alone; the mask as it was.
    MaskProbe* probe = new MaskProbe();
    scene->getRootSceneNode()->addChild(probe);
    probe->drop();
    const int mask = Application::s_drawMask;
    frontEnd()->Draw3D();
    EXPECT_EQ(probe->Masks, (std::vector<int>{mask & ~0x30, mask & 0x30}));
    EXPECT_EQ(Application::s_drawMask, mask);

    // Leaving the front end deletes the objects, clears the scene and checks the driver again.
    frontEnd()->FocusLost();
    EXPECT_FALSE(frontEnd()->Is3DLoaded());
    EXPECT_EQ(frontEnd()->GetBackground(), nullptr);
    EXPECT_TRUE(scene->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(Device->Driver->ResetChecks, resetsAtFocus + 1);
}

TEST_F(FrontEndTest, WithoutItsRoomTheBackgroundIsAnEmptySceneAndSaysSo)
{
    GameSceneManager = true;
    GameSettings::GetInstance()->UpdateSavedContext(0, 0);
    startFrontEnd(1024, 600);
    frameAfter(16);
    Menus->Visible = true;
    frontEnd()->SetShow3D(true);
    frameAfter(16);
    EXPECT_TRUE(frontEnd()->Is3DLoaded());
    ASSERT_NE(frontEnd()->GetBackground(), nullptr);
    EXPECT_EQ(frontEnd()->GetBackground()->GetRootNode(), nullptr);
    EXPECT_EQ(Device->Scene->getActiveCamera(), nullptr);
    frontEnd()->FocusLost();
    EXPECT_EQ(frontEnd()->GetBackground(), nullptr);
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
