// The font files that movie font names map to, by resource index and language, and the file
// functions through which the player reads.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "base/AppPath.h"
#include "game/app/Application.h"
#include "game/app/FileManager.h"
#include "game/app/StringMgr.h"
#include "game/ui/SWFCallbacks.h"
#include "src/libs/reel/src/base/host_file.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

// The font tests pass a font name to get_fontfile and compare the path it writes with an entry of
// a resource index. SetUp builds that index in memory and installs it through the global
// FileManager and application path, and TearDown removes both. No font file is created, so the
// results rest on the index and the language alone. The last test uses a real file instead, to
// follow position and end-of-file state through the fs_ functions.
class FontApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

class SWFCallbacksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        SavedAppPath = m_gAppPath;
        Root = Folder.path();
        // The global points into Root's own buffer, so Root must not change until TearDown puts
        // the old pointer back.
        m_gAppPath = Root.data();
        App = std::make_unique<FontApplication>();

        tarn::test::ResArrayWriter index;
        // Five fillers push the fonts to indices 5 to 9. The mapping goes by index, so the order
        // of these calls matters.
        for (int i = 0; i < 5; ++i)
            index.add("data/misc/file" + std::to_string(i) + ".bin");
        EXPECT_EQ(index.add("data/fonts/japanese.ttf"), 5);
        EXPECT_EQ(index.add("data/fonts/default.ttf"), 6);
        EXPECT_EQ(index.add("data/fonts/korean.ttf"), 7);
        EXPECT_EQ(index.add("data/fonts/ChineseFont.ttf"), 8);
        EXPECT_EQ(index.add("data/fonts/Arial.ttf"), 9);
        const std::string bytes = index.finish();
        FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
    }

    void TearDown() override
    {
        // Undone in the reverse order of their creation, so the application and its path outlast
        // the file manager.
        Strings.reset();
        delete FileManager::s_mgr;
        FileManager::s_mgr = nullptr;
        App.reset();
        m_gAppPath = SavedAppPath;
    }

    std::string fontPath(const std::string& file) const { return Root + "/data/fonts/" + file; }

    tarn::test::TempFolder Folder{"tarn_fonts"};
    std::string Root;
    char* SavedAppPath = nullptr;
    std::unique_ptr<FontApplication> App;
    std::unique_ptr<StringMgr> Strings;
};

TEST_F(SWFCallbacksTest, FontNamesMapToFontFilesByLanguage)
{
    struct Case
    {
        const char* font;
        int language; // -1: no string tables
        const char* file;
    };
    // Names match without regard to case, and unknown or empty ones give default.ttf, even in
    // Japanese. The Asian languages swap Arial for their own file, while ChineseFont keeps its
    // file in Japanese.
    const Case cases[] = {
        {"Arial", -1, "Arial.ttf"},
        {"ARIAL", LANGUAGE_FR, "Arial.ttf"},
        {"Missing", -1, "default.ttf"},
        {"Arial", LANGUAGE_JP, "japanese.ttf"},
        {"Missing", LANGUAGE_JP, "default.ttf"},
        {"ChineseFont", LANGUAGE_JP, "ChineseFont.ttf"},
        {"Arial", LANGUAGE_KO, "korean.ttf"},
        {"Arial", LANGUAGE_CN, "ChineseFont.ttf"},
        {"", -1, "default.ttf"},
    };
    for (const Case& c : cases)
    {
        // Each row starts without string tables, so no language carries over from the row before.
        Strings.reset();
        if (c.language >= 0)
        {
            Strings = std::make_unique<StringMgr>(0);
            Strings->SetLanguage(static_cast<TypeLanguage>(c.language));
        }
        char path[256] = "stale";
        EXPECT_TRUE(get_fontfile(c.font, true, false, path, static_cast<int>(sizeof path))) << c.font;
        EXPECT_EQ(std::string(path), fontPath(c.file)) << c.font << " language " << c.language;
    }
}

TEST_F(SWFCallbacksTest, APathThatDoesNotFitIsNotCut)
{
    const std::string full = fontPath("Arial.ttf");
    // One byte short: the path fits but its terminating zero does not. The call fails and empties
    // the string through its first byte; the x left in the second shows that no part of the path
    // was written. One byte more, below, is enough.
    std::string buffer(full.size(), 'x');
    EXPECT_FALSE(get_fontfile("Arial", false, false, buffer.data(), static_cast<int>(full.size())));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');

    std::string exact(full.size() + 1, 'x');
    EXPECT_TRUE(get_fontfile("Arial", false, false, exact.data(), static_cast<int>(exact.size())));
    EXPECT_EQ(std::string(exact.c_str()), full);

    char path[16] = "stale";
    EXPECT_FALSE(get_fontfile(nullptr, false, false, path, static_cast<int>(sizeof path)));
    EXPECT_EQ(path[0], '\0');
    EXPECT_FALSE(get_fontfile("Arial", false, false, nullptr, 16));
}

TEST_F(SWFCallbacksTest, SeekingClearsTheEndOfFile)
{
    const std::string path = Folder / "data.bin";
    std::ofstream(path, std::ios::binary) << "abcd";
    void* file = fs_open_func(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8];
    // Asking for 8 bytes of a 4-byte file returns 4 and sets the end-of-file state, which the seek
    // to 1 must clear.
    EXPECT_EQ(fs_read_func(buffer, 8, file), 4);
    EXPECT_TRUE(fs_get_eof_func(file));
    EXPECT_EQ(fs_seek_func(1, file), 0);
    EXPECT_FALSE(fs_get_eof_func(file));
    EXPECT_EQ(fs_tell_func(file), 1);
    EXPECT_EQ(fs_seek_to_end_func(file), 0);
    EXPECT_EQ(fs_tell_func(file), 4);
    EXPECT_EQ(fs_close_func(file), 0);
    EXPECT_EQ(fs_open_func((Folder / "none.bin").c_str(), "rb"), nullptr);
}

} // namespace
