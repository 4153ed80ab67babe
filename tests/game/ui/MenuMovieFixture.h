#pragma once
// Menu movies for the menu-layer tests: built with the SWF builder, written to a temporary
// folder and loaded by a RenderFX over the started player library (on the recording driver).
// A listener records what reaches it, one line per event or FS command.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/RenderFX.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace tarn {
namespace test {

// A one-frame clip definition holding the given (id, name) children at depths 1, 2, ...
inline void defineClip(SwfTags& movie, std::uint16_t id, const std::vector<std::pair<std::uint16_t, std::string>>& children)
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        placeNamed(body, child.first, depth++, child.second);
    body.showFrame();
    body.end();
    movie.defineSprite(id, 1, body);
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

} // namespace test
} // namespace tarn
