#pragma once
// The game's wrapper around one running SWF movie: it owns the player and the movie's root,
// loads and unloads the movie, and finds the movie's characters by dotted instance-name paths
// (a path's components may skip levels of the display tree). The player's process-wide set-up
// (its standard method tables and the render handler on the engine's video driver) is made and
// taken down here.

#include <string>
#include <unordered_map>
#include <vector>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace korin {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace korin

namespace reel {
class character;
class player;
class player_context;
class root;
} // namespace reel

class RenderFX
{
public:
    // The result list of character searches; every search empties and refills it. The pointers
    // hold no references and stay valid only while the movie is loaded.
    typedef reel::array<reel::character*> CharacterIterator;

    struct DepthSearchEntry
    {
        reel::character* character;
        // The part of the caller's path still to be matched below (and including) the character.
        const char* path;
    };

    // The work lists of the path search: where each level starts in the entry list, and the
    // entries. Kept between searches so that repeated look-ups allocate nothing.
    struct DepthSearchData
    {
        reel::array<int> levels;
        reel::array<DepthSearchEntry> entries;
    };

    // Instance name to the characters of that name with their dotted paths below the context.
    class SearchIndex
    {
    public:
        struct Entry
        {
            reel::character* character;
            char path[256];
        };

        void Init(RenderFX* renderFX);
        // The character whose name is the path's last component and whose dotted path holds
        // the path's components in order, ending with the last; null when none.
        reel::character* Find(const char* path) const;

    private:
        std::unordered_map<std::string, std::vector<Entry>> m_table;
    };

    RenderFX();
    virtual ~RenderFX();

    RenderFX(const RenderFX&) = delete;
    RenderFX& operator=(const RenderFX&) = delete;

    // Once at start-up, before any movie: the standard method tables, and the render handler on
    // the driver installed as the player's (opened, antialiased). Nothing without a driver.
    static void Initialize(korin::video::IVideoDriver* driver);
    // At shutdown: the handler is uninstalled and destroyed, the tables cleared.
    static void Finalize();

    // Loads a movie file into a new player on the context. A file that gives no movie leaves
    // the layer inert (no root, no context) with a log line; false then.
    virtual bool Load(const char* path, reel::player_context* context);
    // Releases the movie.
    virtual void Unload();

    virtual void ForceTexturesToVRAM();
    virtual void ClearFonts();
    virtual void ClearGlyphTextureCaches();

    reel::character* GetFlashRoot() const;
    reel::root* GetRoot() const { return m_root.get_ptr(); }
    reel::player* GetPlayer() const { return m_player.get_ptr(); }
    const char* GetFileName() const { return m_fileName.c_str(); }
    void SetContext(reel::character* context) { m_context = context; }
    reel::character* GetContext() const { return m_context; }

    // The shallowest character below (and including) `start` whose ancestry holds the path's
    // components in order; null when none, or when the path or the start is null.
    reel::character* Find(const char* path, reel::character* start);
    // The path from the context, then from the root movie, then as a player target path.
    reel::character* Find(const char* path);
    // The characters below and including `start` whose names contain the pattern (every one
    // for a null pattern), pre-order. Flags: 1 visible only, 2 enabled clips only (both skip the
    // whole branch), 4 named only.
    CharacterIterator& FindCharacters(reel::character* start, const char* pattern, int flags);
    void CollectCharacters(reel::character* c, const char* pattern, int flags);
    reel::character* DepthSearch(int level);

    // Rebuilds the name index from the named characters below the context.
    SearchIndex& GetSearchIndex();

private:
    CharacterIterator m_characterIterator;
    SearchIndex m_searchIndex;
    DepthSearchData m_depthSearch;
    reel::smart_ptr<reel::player> m_player;
    reel::smart_ptr<reel::root> m_root;
    reel::character* m_context = nullptr;
    reel::zu_string m_fileName;
};
