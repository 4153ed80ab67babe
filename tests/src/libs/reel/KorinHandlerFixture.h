#pragma once
// The engine's render handler over a real OpenGL ES 2 driver on the headless context, with the
// player's effects file written into a temporary application folder. The screen is 64 × 64
// pixels and the frame rectangle maps one pixel to 20 twips.

#include <gtest/gtest.h>

#include <string>

#include "base/AppPath.h"
#include "src/libs/reel/src/reel_render_handler_korin.h"
#include "tests/engine/video/opengles2/GLResourceFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn::test {

class KorinHandlerFixture : public GLDriverFixture
{
protected:
    void SetUp() override
    {
        GLDriverFixture::SetUp();
        if (IsSkipped() || !Driver)
            return;
        SavedRoot = m_gAppPath;
        Root = Folder.path();
        m_gAppPath = Root.data();
        bdae::writeReelEffectFiles(Root);
        Handler = reel::create_render_handler_korin(Driver);
        reel::s_render_handler = Handler;
    }

    void TearDown() override
    {
        reel::s_render_handler = nullptr;
        reel::destroy_render_handler_korin(Handler);
        Handler = nullptr;
        GLDriverFixture::TearDown();
        if (!Root.empty())
            m_gAppPath = SavedRoot;
    }

    // Clears the screen to opaque black and starts a frame over the whole screen.
    void beginFrame()
    {
        Driver->beginScene();
        Driver->setClearColor(korin::video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1);
        Handler->begin_display(reel::rgba(0, 0, 0, 255), 0, 0, 64, 64, 0.0f, 64 * 20.0f, 0.0f, 64 * 20.0f);
    }

    void endFrame()
    {
        Handler->end_display();
        Driver->endScene();
    }

    // A solid rectangle in pixels (a 4-vertex strip).
    void fillRect(float x0, float y0, float x1, float y1, reel::rgba colour)
    {
        const float coords[8] = {x0 * 20, y0 * 20, x1 * 20, y0 * 20, x0 * 20, y1 * 20, x1 * 20, y1 * 20};
        Handler->fill_style_color(0, colour);
        Handler->draw_mesh_strip(coords, 4);
    }

    TempFolder Folder{"tarn_reel_render"};
    std::string Root;
    char* SavedRoot = nullptr;
    reel::render_handler_korin* Handler = nullptr;
};

constexpr std::uint32_t Red = 0xFF0000FFu, Blue = 0xFFFF0000u, Black = 0xFF000000u, White = 0xFFFFFFFFu;

} // namespace tarn::test
