#pragma once
// The menu manager over a sample application folder: the HUD tests' application (1024 × 600,
// resource index, touch tracker, gameplay state) with a recording driver whose viewport the
// test sets, menu movies written with the SWF builder into the folder and indexed, and one
// manager that loads them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/log.h"
#include "tests/game/ui/HudFixture.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tests/support/ScreenViewportDriver.h"

namespace tarn
{
namespace test
{

// The application's 1024 × 600 screen until the test sets another viewport.
class ViewportDriver : public ScreenViewportDriver<RecordingDriver>
{
public:
    ViewportDriver() { setScreenViewport(korin::core::rect<std::int32_t>(0, 0, 1024, 600)); }
};

// A one-frame text field definition.
inline void defineField(SwfTags& movie, std::uint16_t id, const std::string& text = "")
{
    SwfEditText field;
    field.bounds = {0, 2000, 0, 400};
    field.hasText = !text.empty();
    field.initialText = text;
    movie.defineEditText(id, field);
}

// A clip definition with the frames "idle" (stopped), "show" and "hide" (each stopped), and
// the given named children placed on every frame.
inline void defineMenuClip(SwfTags& movie, std::uint16_t id,
                           const std::vector<std::pair<std::uint16_t, std::string>>& children)
{
    SwfTags body;
    std::uint16_t depth = 1;
    for (const auto& child : children)
        placeNamed(body, child.first, depth++, child.second);
    labelledFrame(body, "idle", true);
    labelledFrame(body, "show", true);
    labelledFrame(body, "hide", true);
    body.end();
    movie.defineSprite(id, 3, body);
}

class MenuManagerFixture : public ::testing::Test, public HudEnvironment
{
protected:
    void SetUp() override
    {
        setUp();
        Driver = new ViewportDriver();
        App->setDriver(Driver);
        Menus = std::make_unique<MenuManager>();
    }

    void TearDown() override
    {
        Menus.reset();
        reel::register_log_callback(reel::standard_logger);
        App->setDriver(nullptr);
        tearDown();
        Driver->drop();
    }

    // Writes the movie into the folder and adds it to the index (index() writes the index).
    int movie(const std::string& path, const SwfMovie& swf)
    {
        const std::vector<std::uint8_t> bytes = swf.file();
        return file(path, std::string(bytes.begin(), bytes.end()));
    }

    // The loaded movie's character at a path, null without one.
    reel::character* find(const char* path) const
    {
        RenderFX* fx = Menus->GetRenderFX();
        return fx ? fx->Find(path) : nullptr;
    }

    static void setMember(reel::character* c, const char* name, const reel::as_value& value)
    {
        ASSERT_NE(c, nullptr) << name;
        c->set_member(reel::zu_stringi(name), value);
    }

    static reel::as_value member(reel::character* c, const char* name)
    {
        reel::as_value v;
        if (c)
            c->get_member(reel::zu_stringi(name), &v);
        return v;
    }

    ViewportDriver* Driver = nullptr;
    std::unique_ptr<MenuManager> Menus;
};

} // namespace test
} // namespace tarn
