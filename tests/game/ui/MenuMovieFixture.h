#pragma once
// Menu movies for the menu-layer tests: built with the SWF builder, written to a temporary
// folder and loaded by a RenderFX over the started player library (on the recording driver).
// A listener records what reaches it, one line per event or FS command.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/StringMgr.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "game/world/Gameplay.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/SwfWriter.h"

namespace tarn
{
namespace test
{

// A one-frame clip definition holding the given (id, name) children at depths 1, 2, ...
inline void defineClip(SwfTags& movie, std::uint16_t id,
                       const std::vector<std::pair<std::uint16_t, std::string>>& children)
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        placeNamed(body, child.first, depth++, child.second);
    body.showFrame();
    body.end();
    movie.defineSprite(id, 1, body);
}

// A text field of 100 × 20 pixels with no text, in a device font of no glyphs defined under
// `fontId` (so that the player has a font to lay the text out with).
inline void defineTextField(SwfTags& movie, std::uint16_t id, std::uint16_t fontId)
{
    SwfFont font;
    font.name = "_sans";
    movie.defineFont2(48, fontId, font);
    SwfEditText field;
    field.bounds = {0, 2000, 0, 400};
    field.hasFont = true;
    field.fontId = fontId;
    field.height = 240;
    movie.defineEditText(id, field);
}

// A clip of `frameCount` stopped frames, labelled in order by `labels` (frames past the labels
// have none), holding the given (id, name) children from its first frame.
inline void defineFramesClip(SwfTags& movie, std::uint16_t id, int frameCount, const std::vector<std::string>& labels,
                             const std::vector<std::pair<std::uint16_t, std::string>>& children = {})
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        placeNamed(body, child.first, depth++, child.second);
    for (int frame = 0; frame < frameCount; ++frame)
    {
        if (frame < static_cast<int>(labels.size()))
            body.frameLabel(labels[static_cast<std::size_t>(frame)]);
        Avm1Asm stop;
        stop.op(Avm1Asm::Stop);
        stop.end();
        body.doAction(stop.bytes());
        body.showFrame();
    }
    body.end();
    movie.defineSprite(id, static_cast<std::uint16_t>(frameCount), body);
}

// One frame of a clip: its label (none when null), then a DoAction with `extra` and a stop
// when asked for.
inline void labelledFrame(SwfTags& tags, const char* label, bool stop, const Avm1Asm* extra = nullptr)
{
    if (label)
        tags.frameLabel(label);
    Avm1Asm code;
    if (extra)
        code = *extra;
    if (stop)
        code.op(Avm1Asm::Stop);
    if (extra || stop)
    {
        code.end();
        tags.doAction(code.bytes());
    }
    tags.showFrame();
}

// Defines the variable `name` as a function whose body is the given code.
inline Avm1Asm& defineHandler(Avm1Asm& code, const std::string& name, const Avm1Asm& body)
{
    code.push({Avm1Item::String(name)});
    code.defineFunction("", {}, body);
    return code.op(Avm1Asm::SetVariable);
}

// fscommand(command, this._name).
inline Avm1Asm fscommandWithName(const std::string& command)
{
    Avm1Asm body;
    body.push({Avm1Item::String("FSCommand:" + command), Avm1Item::String("this")});
    body.op(Avm1Asm::GetVariable);
    body.push({Avm1Item::String("_name")});
    body.op(Avm1Asm::GetMember);
    body.getUrl2(0);
    return body;
}

// A text field definition (no font) holding `text`.
inline void defineTextField(SwfTags& movie, std::uint16_t id, const std::string& text = "")
{
    SwfEditText field;
    field.bounds = {0, 2000, 0, 400};
    field.hasText = !text.empty();
    field.initialText = text;
    movie.defineEditText(id, field);
}

// `name` = value in the running clip's variables (a string, or a number).
inline Avm1Asm& setVariable(Avm1Asm& code, const std::string& name, const std::string& value)
{
    code.push({Avm1Item::String(name), Avm1Item::String(value)});
    return code.op(Avm1Asm::SetVariable);
}
inline Avm1Asm& setVariable(Avm1Asm& code, const std::string& name, double value)
{
    code.push({Avm1Item::String(name), Avm1Item::Double(value)});
    return code.op(Avm1Asm::SetVariable);
}

// A clip definition of `frames` frames, each labelled from `labels` (frame 0 first) and
// stopped, holding the given (id, name) children; `script` runs on its first frame.
inline void defineLabelledClip(SwfTags& movie, std::uint16_t id,
                               const std::vector<std::pair<std::uint16_t, std::string>>& children,
                               const std::vector<const char*>& labels, const Avm1Asm* script = nullptr)
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        placeNamed(body, child.first, depth++, child.second);
    const std::size_t frames = labels.empty() ? 1 : labels.size();
    for (std::size_t f = 0; f < frames; ++f)
        labelledFrame(body, labels.empty() ? nullptr : labels[f], true, f == 0 ? script : nullptr);
    body.end();
    movie.defineSprite(id, static_cast<std::uint16_t>(frames), body);
}

// A clip of labelled segments: each (label, frame count) segment starts with its label, plays
// through its frames and stops on its last one. The clip holds the given (id, name) children
// from its first frame and stops there at first when the first segment has one frame.
inline void defineSegmentsClip(SwfTags& movie, std::uint16_t id, const std::vector<std::pair<std::string, int>>& segments,
                               const std::vector<std::pair<std::uint16_t, std::string>>& children = {})
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        placeNamed(body, child.first, depth++, child.second);
    int frames = 0;
    for (const auto& segment : segments)
        for (int f = 0; f < segment.second; ++f, ++frames)
            labelledFrame(body, f == 0 ? segment.first.c_str() : nullptr, f == segment.second - 1);
    body.end();
    movie.defineSprite(id, static_cast<std::uint16_t>(frames), body);
}

// A HUD whose cut-scene flag the test sets.
class CutsceneHud : public Hud
{
public:
    bool IsInCutScene() const override { return InCutScene; }
    bool InCutScene = false;
};

// The gameplay state that the HUD menus reach: its HUD, and the world, scene manager and
// match synchroniser the test gives (borrowed; null by default).
class MenuGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return &Controller; }
    World* GetWorld() const override { return TheWorld; }
    CustomSceneManager* GetSceneManager() const override { return Scene; }
    WorldSynchronizer* GetWorldSynchronizer() const override { return Synchronizer; }
    mutable CutsceneHud Controller;
    World* TheWorld = nullptr;
    CustomSceneManager* Scene = nullptr;
    WorldSynchronizer* Synchronizer = nullptr;
};

class RecordingListener : public RenderFX::EventListener
{
public:
    void OnEvent(RenderFX::Event& event) override
    {
        Log.push_back("event " + std::to_string(event.type) + " " + event.name + " c" +
                      std::to_string(event.controller) + " down " + std::to_string(event.buttonDown));
        if (event.type == ConsumeType)
            event.consumed = true;
        if (OnEventHook)
            OnEventHook(event);
    }
    void OnFSCommand(const char* command, const char* arguments) override
    {
        Log.push_back(std::string("fs ") + command + " " + arguments);
    }
    bool CanHandleEvent(RenderFX::Event& event) override
    {
        Log.push_back("can " + std::to_string(event.type) + " " + event.name);
        return !RefuseFocus;
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(Log);
        return out;
    }

    std::vector<std::string> Log;
    int ConsumeType = -1;
    bool RefuseFocus = false;
    void (*OnEventHook)(RenderFX::Event&) = nullptr;
};

class MenuMovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        Driver = new RecordingDriver();
        RenderFX::InitializationParameters parameters;
        parameters.driver = Driver;
        RenderFX::Initialize(parameters);
        Fx = std::make_unique<RenderFX>();
        Fx->SetEventListener(&Listener);
    }

    void TearDown() override
    {
        Fx.reset();
        RenderFX::Finalize();
        Driver->drop();
    }

    std::string write(const SwfMovie& movie, const std::string& name)
    {
        const std::string path = Folder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::vector<std::uint8_t> bytes = movie.file();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    bool load(const SwfMovie& movie, const std::string& name = "menus/main.swf")
    {
        return Fx->Load(write(movie, name).c_str());
    }

    static std::string name(const reel::character* c) { return c ? c->get_name().c_str() : "(null)"; }
    static std::string parentName(const reel::character* c) { return c ? name(c->get_parent()) : "(null)"; }

    reel::sprite_instance* clipNamed(const char* path)
    {
        reel::character* c = Fx->Find(path);
        return c && c->is(2) ? static_cast<reel::sprite_instance*>(c) : nullptr;
    }

    TempFolder Folder{"tarn_menu"};
    RecordingDriver* Driver = nullptr;
    RecordingListener Listener;
    std::unique_ptr<RenderFX> Fx;
};

// A menu movie played by the menu stack on a stage of its own size, with a state for every
// "menu_" clip (as the menu manager makes them) made by the test.
class MenuStageTest : public MenuMovieTest
{
protected:
    static constexpr int k_framePeriod = 1000 / 24 + 1;
    static constexpr int k_gameBehavior = 0x80 | 0x20 | 0x10;

    virtual std::unique_ptr<MenuFX::State> makeState(const char* name) = 0;

    void loadStage(const SwfMovie& movie, const std::string& file, int width, int height)
    {
        Fx.reset();
        Width = width;
        Height = height;
        Menus = std::make_unique<MenuFX>();
        const std::string path = write(movie, file);
        ASSERT_TRUE(Menus->Load(path.c_str()));
        Menus->SetInputBehavior(k_gameBehavior);
        Menus->SetViewport(0, 0, Width, Height);
        RenderFX::CharacterIterator& found = Menus->FindCharacters(Menus->GetFlashRoot(), "menu_", 0);
        for (int i = 0; i < found.size(); ++i)
            Names.push_back(found[i]->get_name().c_str());
        for (const std::string& name : Names)
            States.push_back(makeState(name.c_str()));
        for (auto& state : States)
            Menus->RegisterState(state.get());
    }

    void TearDown() override
    {
        Menus.reset();
        for (auto& state : States)
        {
            state->clip = nullptr;
            state->savedFocus = nullptr;
        }
        MenuMovieTest::TearDown();
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Menus->Update(k_framePeriod, false);
    }

    std::string top() const
    {
        MenuFX::State* state = Menus->GetCurrentState();
        return state ? state->name : "";
    }

    // A finger down and up at a point of the 1024 x 600 design, scaled to the stage.
    void tap(int x, int y)
    {
        RenderFX::Cursor cursor;
        cursor.x = static_cast<float>(x) * static_cast<float>(Width) / 1024.0f;
        cursor.y = static_cast<float>(y) * static_cast<float>(Height) / 600.0f;
        cursor.down = 1;
        Menus->UpdateCursor(cursor, 0);
        frames(1);
        cursor.down = 0;
        Menus->UpdateCursor(cursor, 0);
        frames(1);
    }

    bool visible(const char* path)
    {
        reel::character* c = Menus->Find(path);
        return c && c->get_visible();
    }

    int Width = 0, Height = 0;
    std::unique_ptr<MenuFX> Menus;
    std::vector<std::string> Names;
    std::vector<std::string> Commands;
    std::vector<std::unique_ptr<MenuFX::State>> States;
};

// An application at 1024 x 600 for menus that reach it (keyboard holder, strings, device).
class MenuApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

// The menu manager as menu states see it, over a menu file that the test owns: its stack,
// texts (recorded, and set into the movie's fields), animations (recorded) and the movie's
// global variables (kept here; the test sets them as the movie would).
class RecordingMenuManager : public MenuManager
{
public:
    explicit RecordingMenuManager(MenuFX* menus) : Menus(menus) { s_instance = this; }
    ~RecordingMenuManager() override
    {
        if (s_instance == this)
            s_instance = nullptr;
        // The menu file and its states belong to the test.
        m_menuFX = nullptr;
        m_menus.clear();
    }

    MenuFX* GetMenuFX() const override { return Menus; }
    RenderFX* GetRenderFX() const override { return Menus; }
    int GetMenuStackCount() const override { return Menus ? Menus->GetStackCount() : 0; }
    void PushMenu(MenuBase* menu) override
    {
        if (menu && Menus)
            Menus->PushMenu(menu->name);
    }
    void PopMenu(MenuBase*) override
    {
        if (Menus && Menus->GetStackCount() > 0)
            Menus->PopMenu();
    }
    void SetText(const char* name, const char* text, reel::character* root, bool html) override
    {
        Log.push_back(std::string("SetText ") + name + " = " + (text ? text : "(null)") + (html ? " html" : ""));
        reel::character* field = !Menus ? nullptr : root ? Menus->Find(name, root) : Menus->Find(name);
        if (field)
            Menus->SetText(field, text, html);
    }
    void PlayAnim(const char* clipPath, const char* label) override
    {
        Log.push_back(std::string("PlayAnim ") + clipPath + " " + label);
    }
    reel::as_value GetGlobalVariable(const char* name) override
    {
        auto found = Globals.find(name);
        return found == Globals.end() ? reel::as_value() : found->second;
    }
    void SetGlobalVariable(const char* name, const reel::as_value& value) override { Globals[name] = value; }

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(Log);
        return out;
    }

    MenuFX* Menus;
    std::map<std::string, reel::as_value> Globals;
    std::vector<std::string> Log;
};

// Menu states registered on a menu file of a test movie, with the application and a
// recording menu manager.
class MenuStatesTest : public MenuMovieTest
{
protected:
    static constexpr int k_framePeriod = 1000 / 24 + 1;

    void SetUp() override
    {
        MenuMovieTest::SetUp();
        Fx.reset();
        App = std::make_unique<MenuApplication>();
        App->SetResolution(1024, 600);
        Menus = std::make_unique<MenuFX>();
        Manager = std::make_unique<RecordingMenuManager>(Menus.get());
    }

    void TearDown() override
    {
        Manager.reset();
        // The states hold weak links into the movie: they go while the player library lives.
        States.clear();
        Menus.reset();
        App.reset();
        FreeConstants();
        MenuMovieTest::TearDown();
    }

    bool loadMenus(const SwfMovie& movie)
    {
        if (!Menus->Load(write(movie, "menus/menus.swf").c_str()))
            return false;
        Menus->RenderFX::Update(k_framePeriod, false);
        return true;
    }

    // A state of the test, registered as the menu manager registers a menu whose clip the
    // movie has; it lives until the end of the test.
    template <class T, class... Args> T& addState(Args&&... args)
    {
        T* state = new T(std::forward<Args>(args)...);
        States.emplace_back(state);
        Menus->RegisterState(state, nullptr);
        state->SetRegistered(state->clip.get_ptr() != nullptr);
        return *state;
    }

    // The constants the menus read.
    static void loadConstants(const ConstantsWriter& constants)
    {
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    }

    // The application's string tables.
    void loadStrings(const std::vector<LanguageTable>& tables)
    {
        std::string bytes = buildLanguageFile(tables);
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        App->GetStringMgr()->LoadTables(stream);
    }

    std::string textOf(const char* path)
    {
        const char* text = Menus->GetText(path);
        return text ? text : "(none)";
    }
    bool visible(const char* path)
    {
        reel::character* c = Menus->Find(path);
        return c && c->get_visible();
    }

    std::unique_ptr<MenuApplication> App;
    std::unique_ptr<MenuFX> Menus;
    std::unique_ptr<RecordingMenuManager> Manager;
    std::vector<std::unique_ptr<MenuBase>> States;
};

} // namespace test
} // namespace tarn
