#pragma once
// The game's wrapper around one running SWF movie: it owns the player and the movie's root,
// loads, advances and draws the movie, delivers events to the movie's characters and to one
// listener, and finds the movie's characters by dotted instance-name paths (a path's components
// may skip levels of the display tree). The player library as a whole (allocator, hooks, render
// handler, default context with its glyph providers) is started and stopped here.

#include <cstdarg>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/types.h"

namespace korin {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace korin

namespace korin {
namespace video {
class ITexture;
} // namespace video
} // namespace korin

namespace reel {
class as_value;
class character;
class player;
class player_context;
class root;
class zu_file;
struct filter;
struct render_state;
} // namespace reel

class RenderFX
{
public:
    struct Controller
    {
        float x = 0.0f;
        float y = 0.0f;
        int angle = 0;
        int down = 0;
        reel::smart_ptr<reel::character> focus;
        reel::smart_ptr<reel::character> hover;
        reel::smart_ptr<reel::character> cursor;
        // Waits for the end of its "released"/"clicked" animation to be clicked.
        reel::smart_ptr<reel::character> pendingClick;
        reel::smart_ptr<reel::character> pressed;
        bool enabled = true;
    };

    struct Cursor
    {
        float x = 0.0f;
        float y = 0.0f;
        float angle = 0.0f;
        int down = 0;
    };

    enum EventType
    {
        EVENT_FOCUS_IN = 0,
        EVENT_FOCUS_OUT = 1,
        EVENT_CLICKED = 2,
        EVENT_NAVIGATION = 3,
        EVENT_PRESS = 4,
        EVENT_MOVE = 5,
        EVENT_RELEASE = 6,
        EVENT_RELEASE_OUTSIDE = 7,
        EVENT_ROLL_OVER = 8,
        EVENT_ROLL_OUT = 9,
        EVENT_DRAG_OVER = 10,
        EVENT_DRAG_OUT = 11,
        EVENT_PRESS_LEFT = 12,
        EVENT_PRESS_RIGHT = 13,
    };

    struct Event
    {
        reel::character* character = nullptr;
        const char* name = "";
        int type = 0;
        // Local coordinates of the target, twips.
        float x = 0.0f;
        float y = 0.0f;
        float reserved = 0.0f;
        int buttonDown = 0;
        int data = 0;
        int controller = 0;
        // Set by a listener to keep the script handler from running.
        bool consumed = false;
        bool reservedFlag = false;
    };

    class EventListener
    {
    public:
        virtual ~EventListener() {}
        virtual void OnEvent(Event& event) = 0;
        virtual void OnFSCommand(const char* command, const char* arguments) = 0;
        virtual bool CanHandleEvent(Event& event)
        {
            (void)event;
            return true;
        }
    };

    struct InitializationParameters
    {
        korin::video::IVideoDriver* driver = nullptr;
        korin::video::ITexture* (*textureLoader)(const char* name, int width, int height) = nullptr;
        int unused = 0;
        int glyphCacheWidth = 0;
        int glyphCacheHeight = 0;
        int bitmapGlyphCacheWidth = 0;
        int bitmapGlyphCacheHeight = 0;
        bool loadFontsIntoMemory = true;
        float glyphScale = 1.0f;
    };

    // Input behaviour bits.
    enum
    {
        INPUT_STICKY_FOCUS = 0x01,
        INPUT_TOPMOST_FROM_ROOT = 0x04,
        INPUT_DISABLE_COVERED_MENUS = 0x08,
        INPUT_FOCUS_ON_PRESS = 0x10,
        INPUT_IGNORE_WHILE_PENDING = 0x20,
        INPUT_NO_ANIMATIONS = 0x40,
        INPUT_FOCUS_FOLLOWS_FINGER = 0x80,
    };

    static const int k_controllerCount = 4;
    // Updates after a "released" label during which the back key is ignored.
    static const int k_releaseCountdown = 10;

    static reel::player_context* s_default_context;
    // The first `length` bytes of the text without a last character that they cut in two: what
    // a bounded copy keeps.
    static int CompleteUtf8Length(const char* text, int length);
    static const int k_stringBufferSize = 8192;
    static char s_stringBuffer[k_stringBufferSize];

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

    // Once at start-up, before any movie: the allocator, the player's hooks, the render handler
    // on the driver (opened, antialiased), the standard method tables and the default context.
    // A second call does nothing.
    static void Initialize(InitializationParameters& parameters);
    // Deprecated: the driver with no texture loader, no atlases, fonts read into memory.
    static void Initialize(korin::video::IVideoDriver* driver);
    // Deprecated: only logs.
    static void InitializeGlyphTextureCache(int width, int height);
    // A new context with its glyph providers (the caller's).
    static reel::player_context* CreateContext(InitializationParameters& parameters);
    static void DestroyContext(reel::player_context* context);
    // At shutdown, after the last movie: the default context, the handler and the player's
    // global tables go, and the allocator closes.
    static void Finalize();

    // Loads a movie file into a new player on the context (the default one when null). A file
    // that gives no movie leaves the layer inert (no root, no context) with a log line; false
    // then.
    virtual bool Load(const char* path, reel::player_context* context = nullptr);
    // Releases the movie and the controllers' characters.
    virtual void Unload();
    // Advances the movie and delivers the clicks whose animations have ended.
    virtual void Update(int milliseconds, bool wholeFrames);
    // One touch sample of a controller (0 to 3; others are ignored) turned into focus changes
    // and touch events on the movie's characters.
    virtual void UpdateCursor(Cursor& cursor, int controller);

    // The controller's cursor character (null clears it) follows the cursor.
    void SetCursor(const char* path, int controller);
    // Touch targets: enabled clips and other characters named with "btn", and characters with a
    // mouse handler.
    static bool CanHandleMouseEvent(reel::character* character);
    // The point (20x, 20y) in the character's own coordinates.
    static reel::point GetLocalPosition(reel::character* character, float x, float y);
    // Directional navigation (1 up, 2 down, 4 left, 8 right, 0x10 select) from the focus.
    void UpdateInput(int directions, int controller);

    void Render();
    void BeginDisplay();
    void EndDisplay();
    void SetViewport(int x, int y, int width, int height);
    void SetBounds(int x, int y, int width, int height, int scaleMode);
    void SetOrientation(int mode);
    void SetWireFrame(bool on);
    void PreRender();

    // Uploads the glyph atlases and every bitmap of the context's movies (the default context
    // when null); with `draw`, each bitmap is also drawn once into an empty rectangle so that the
    // driver uploads it.
    void ForceTexturesToVRAM(bool draw = false, reel::player_context* context = nullptr);
    // Unloads every bitmap of the context's movies.
    void UnloadTextures(reel::player_context* context = nullptr);
    // The character (a movie clip) replaces itself by a bitmap of the texture; with keepBounds the
    // bitmap takes the character's bounds, else its own size.
    void SetTexture(const char* path, korin::video::ITexture* texture, bool keepBounds);
    // The texture of the bitmap that the movie exports under the name.
    void ReplaceTexture(const char* name, korin::video::ITexture* texture);
    // Empties every text field of the context's movies (the default context when null), then
    // the vector-glyph provider's faces and both glyph atlases.
    virtual void ClearFonts(reel::player_context* context = nullptr);
    // Resets the vector-glyph and bitmap-glyph atlases of the context.
    virtual void ClearGlyphTextureCaches(reel::player_context* context = nullptr);

    // Texts of text fields; other characters are left alone (null text: empty).
    void SetText(reel::character* character, const char* text, bool html);
    void SetText(const char* path, const char* text, bool html);
    const char* GetText(reel::character* character);
    const char* GetText(const char* path);
    // Formatted into the shared buffer, cut at a UTF-8 character boundary when longer.
    void FormatText(const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void FormatText(reel::character* character, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void FormatHTML(const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void FormatHTML(reel::character* character, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void SetVisible(const char* path, bool visible);
    // Movie clips only; a change plays "disabled", or "activated" (else "focus_out"), unless
    // animations are off.
    void SetEnabled(reel::character* character, bool enabled);
    void SetEnabled(const char* path, bool enabled);
    void SetAlpha(const char* path, float alpha);
    float GetAlpha(reel::character* character);
    // Multiplier 0xAARRGGBB (bytes / 255), offset 0xAARRGGBB (bytes as they are).
    void SetColorTransform(reel::character* character, unsigned multiplier, unsigned offset);
    void SetColorTransform(const char* path, unsigned multiplier, unsigned offset);
    // The colour's bytes, lowest first, over the colour bytes of a drop-shadow or glow filter.
    void SetColorFilter(reel::character* character, int index, unsigned colour);
    void SetColorFilter(const char* path, int index, unsigned colour);
    // Moves to (x, y) pixels of the parent, keeping scale and rotation.
    void SetPosition(reel::character* character, int x, int y);
    void SetPosition(const char* path, int x, int y);
    bool RegisterDisplayCallback(reel::character* character, void (*callback)(reel::render_state&, void*),
                                 void* userData);
    bool RegisterDisplayCallback(const char* path, void (*callback)(reel::render_state&, void*), void* userData);

    // Preloads the glyphs of every text field at or below the start (the root movie when null).
    bool PreloadGlyphs(reel::character* start);
    // Reserves atlas cells for the codes at `size` pixels in a font of that name and style (with
    // the filter's margins when given); the count answered by the player, 0 without a movie.
    int PreloadGlyphs(unsigned short* codes, int count, const char* fontName, int size, bool bold, bool italic,
                      const reel::filter* filter);
    // The code points of the UTF-8 text, as 16-bit codes; 0 for a text without any.
    int PreloadGlyphs(const char* text, const char* fontName, int size, bool bold, bool italic,
                      const reel::filter* filter);

    void SetTextBufferingEnabled(bool on);
    void SetAutoLoadGlyphsEnabled(bool on);
    void SetRenderCachingEnabled(bool on);

    // Logs the tree below the character (the root movie when null); flag 1 skips invisible or
    // transparent branches, flag 8 unchanged ones.
    void TraceHierarchy(reel::character* character, int flags, int depth);
    void DBG_TraceContextInformation(reel::character* character);

    reel::character* GetFlashRoot() const;
    reel::root* GetRoot() const { return m_root.get_ptr(); }
    reel::player* GetPlayer() const { return m_player.get_ptr(); }
    const char* GetFileName() const { return m_fileName.c_str(); }
    void SetContext(reel::character* context) { m_context = context; }
    reel::character* GetContext() const { return m_context; }
    void SetEventListener(EventListener* listener) { m_eventListener = listener; }
    EventListener* GetEventListener() const { return m_eventListener; }
    void SetInputBehavior(int bits) { m_inputBehavior = bits; }
    int GetInputBehavior() const { return m_inputBehavior; }
    Controller& GetController(int index) { return m_controllers[index]; }
    void SetControllerEnabled(int index, bool enabled) { m_controllers[index].enabled = enabled; }
    int GetAnimCountdown() const { return m_animCountdown; }

    // The listener first; unless it consumed the event, the type's script handler.
    void SendEvent(Event& event);
    void FSCommand(const char* command, const char* arguments);
    void SetFocus(reel::character* character, int controller);
    void SetFocus(const char* path, int controller);
    void ResetFocus(int controller);

    // Calls a script method with the character as `this`, in the environment of the character's
    // clip (its own, or its parent's); false without either.
    bool InvokeASCallback(reel::character* character, const char* method, const reel::as_value* arguments,
                          int count);
    bool InvokeASCallback(const char* path, const char* method, const reel::as_value* arguments, int count);
    void SetMember(const char* path, const char* member, const reel::as_value& value);
    void SetMember(const char* path, const char* member, int value);
    void SetMember(const char* path, const char* member, const char* value);
    void SetLocalVariable(const char* path, const char* name, const reel::as_value& value);

    // Movie clips only: the frame (0-based) or the label, then playing or stopped.
    void GotoFrame(reel::character* character, int frame, bool play);
    void GotoFrame(const char* path, int frame, bool play);
    bool GotoFrame(reel::character* character, const char* label, bool play);
    bool GotoFrame(const char* path, const char* label, bool play);
    // Plays the label; a label beginning with "released" arms the release countdown.
    bool PlayAnim(reel::character* character, const char* label, int unused = 0);
    bool PlayAnim(const char* path, const char* label, int unused = 0);
    bool IsAnimOver(reel::character* character);
    bool IsAnimOver(const char* path);
    int GetFrameCount(reel::character* character);
    int GetFrameCount(const char* path);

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
    void FormatInto(reel::character* character, bool html, const char* format, va_list arguments)
        __attribute__((format(printf, 4, 0)));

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
    Controller m_controllers[k_controllerCount];
    int m_inputBehavior = 0;
    EventListener* m_eventListener = nullptr;
    int m_animCountdown = -1;
};

// The player's hooks that the layer registers.
void fscommand_callback_handler(reel::character* character, const char* command, const char* arguments);
void fs_callback(reel::character* character, const char* command, const char* arguments);
void log_callback(bool error, const char* message);
bool sprite_can_handle_mouse_event_callback(reel::character* character);
reel::zu_file* file_opener(const char* path);
