#include "game/ui/RenderFX.h"

#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "game/ui/SWFCallbacks.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_render_handler_korin.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace {
reel::render_handler_korin* s_handler = nullptr;

bool isClip(const reel::character* c) { return c && c->is(2); }

reel::sprite_instance* asClip(reel::character* c)
{
    return isClip(c) ? static_cast<reel::sprite_instance*>(c) : nullptr;
}

} // namespace

RenderFX::RenderFX() {}

RenderFX::~RenderFX() { Unload(); }

void RenderFX::Initialize(korin::video::IVideoDriver* driver)
{
    if (!driver || s_handler)
        return;
    reel::standard_method_map_init();
    reel::register_fontfile_callback(get_fontfile);
    s_handler = reel::create_render_handler_korin(driver);
    reel::s_render_handler = s_handler;
    if (s_handler)
    {
        s_handler->open();
        s_handler->set_antialiased(true);
    }
}

void RenderFX::Finalize()
{
    if (!s_handler)
        return;
    reel::clear_standard_method_map();
    reel::clear_standard_fnames();
    reel::register_fontfile_callback(nullptr);
    if (reel::s_render_handler == s_handler)
        reel::s_render_handler = nullptr;
    reel::destroy_render_handler_korin(s_handler);
    s_handler = nullptr;
}

bool RenderFX::Load(const char* path, reel::player_context* context)
{
    if (!path || !context)
    {
        reel::log_error("RenderFX::Load: no %s, nothing loaded\n", path ? "player context" : "path");
        return false;
    }
    m_fileName = path;
    m_player = new (swf::MEMHINT_DEFAULT) reel::player(context);
    m_player->m_userdata = this;

    // The folder of the file (up to and including its last separator) is where the movie's
    // own references are looked up.
    const std::size_t length = std::strlen(path);
    for (std::size_t i = length; i > 0; --i)
    {
        if (path[i - 1] == '/' || path[i - 1] == '\\')
        {
            const std::string folder(path, i);
            m_player->set_workdir(folder.c_str());
            break;
        }
    }

    m_root = m_player->load_file(path);
    m_context = m_root ? m_root->get_root_movie() : nullptr;
    if (!m_context)
    {
        // Without a root movie nothing can be found, drawn or touched: the layer stays inert.
        reel::log_error("RenderFX::Load: %s gave no movie, the menu layer stays inert\n", path);
        return false;
    }
    return true;
}

void RenderFX::Unload()
{
    if (reel::s_render_handler)
        reel::s_render_handler->reset();
    m_characterIterator.clear();
    m_depthSearch.levels.clear();
    m_depthSearch.entries.clear();
    m_searchIndex = SearchIndex();
    m_root = nullptr;
    m_player = nullptr;
    m_fileName = "";
    m_context = nullptr;
}

void RenderFX::ForceTexturesToVRAM() {}

void RenderFX::ClearFonts() {}

void RenderFX::ClearGlyphTextureCaches() {}

reel::character* RenderFX::GetFlashRoot() const { return m_root ? m_root->get_root_movie() : nullptr; }

reel::character* RenderFX::Find(const char* path, reel::character* start)
{
    if (!path || !start)
        return nullptr;
    m_depthSearch.levels.clear();
    m_depthSearch.entries.clear();
    m_depthSearch.levels.push_back(0);
    m_depthSearch.entries.push_back(DepthSearchEntry{start, path});
    return DepthSearch(0);
}

reel::character* RenderFX::DepthSearch(int level)
{
    reel::array<int>& levels = m_depthSearch.levels;
    reel::array<DepthSearchEntry>& entries = m_depthSearch.entries;
    for (;; ++level)
    {
        const int first = levels[level];
        const int end = level + 1 < levels.size() ? levels[level + 1] : entries.size();
        if (level + 1 >= levels.size())
            levels.push_back(end);
        else
            levels[level + 1] = end;

        // Consecutive entries mostly share their remaining path (siblings): its first
        // component is measured once.
        const char* lastPath = nullptr;
        std::size_t componentLength = 0;
        for (int i = first; i < end; ++i)
        {
            // Copied: appending children may move the array.
            const DepthSearchEntry entry = entries[i];
            if (!entry.path)
                return nullptr;
            if (entry.path != lastPath)
            {
                const char* dot = std::strchr(entry.path, '.');
                componentLength = dot ? static_cast<std::size_t>(dot - entry.path) : std::strlen(entry.path);
                lastPath = entry.path;
            }
            const reel::zu_string& name = entry.character->get_name();
            const char* remainder = entry.path;
            if (static_cast<std::size_t>(name.length()) == componentLength &&
                std::memcmp(name.c_str(), entry.path, componentLength) == 0)
            {
                if (entry.path[componentLength] == '\0')
                    return entry.character;
                remainder = entry.path + componentLength + 1;
            }
            if (reel::sprite_instance* clip = asClip(entry.character))
            {
                reel::display_list& children = clip->get_display_list();
                for (int k = 0; k < children.size(); ++k)
                {
                    if (reel::character* child = children.get_character(k))
                        entries.push_back(DepthSearchEntry{child, remainder});
                }
            }
        }
        if (entries.size() == end)
            return nullptr;
    }
}

reel::character* RenderFX::Find(const char* path)
{
    if (reel::character* found = Find(path, m_context))
        return found;
    reel::character* rootMovie = GetFlashRoot();
    if (reel::character* found = Find(path, rootMovie))
        return found;
    if (!path || !rootMovie)
        return nullptr;
    reel::as_object* target = rootMovie->find_target(path);
    return target && target->is(1) ? static_cast<reel::character*>(target) : nullptr;
}

RenderFX::CharacterIterator& RenderFX::FindCharacters(reel::character* start, const char* pattern, int flags)
{
    m_characterIterator.clear();
    CollectCharacters(start, pattern, flags);
    return m_characterIterator;
}

void RenderFX::CollectCharacters(reel::character* c, const char* pattern, int flags)
{
    if (!c)
        return;
    reel::sprite_instance* clip = asClip(c);
    if ((flags & 2) && clip && !clip->get_enabled())
        return;
    if ((flags & 1) && !c->get_visible())
        return;
    const reel::zu_string& name = c->get_name();
    if ((!pattern || std::strstr(name.c_str(), pattern)) && (!(flags & 4) || name.length() > 0))
        m_characterIterator.push_back(c);
    if (!clip)
        return;
    reel::display_list& children = clip->get_display_list();
    for (int k = 0; k < children.size(); ++k)
        CollectCharacters(children.get_character(k), pattern, flags);
}

RenderFX::SearchIndex& RenderFX::GetSearchIndex()
{
    m_searchIndex.Init(this);
    return m_searchIndex;
}

void RenderFX::SearchIndex::Init(RenderFX* renderFX)
{
    m_table.clear();
    if (!renderFX || !renderFX->GetContext())
        return;
    CharacterIterator& named = renderFX->FindCharacters(renderFX->GetContext(), nullptr, 4);
    for (int i = 0; i < named.size(); ++i)
    {
        reel::character* c = named[i];
        // The non-empty names from the character up to the top, joined outermost first. A path
        // that does not fit the entry is left out of the index rather than cut to a wrong one.
        std::vector<const reel::zu_string*> names;
        for (reel::character* at = c; at; at = at->get_parent())
        {
            if (at->get_name().length() > 0)
                names.push_back(&at->get_name());
        }
        Entry entry{c, {}};
        std::size_t used = 0;
        bool fits = true;
        for (std::size_t k = names.size(); k-- > 0 && fits;)
        {
            const std::size_t length = static_cast<std::size_t>(names[k]->length());
            const std::size_t needed = length + (used ? 1 : 0);
            if (used + needed >= sizeof(entry.path))
            {
                fits = false;
                break;
            }
            if (used)
                entry.path[used++] = '.';
            std::memcpy(entry.path + used, names[k]->c_str(), length);
            used += length;
        }
        if (!fits)
        {
            reel::log_error("RenderFX::SearchIndex: the path of %s is longer than 255 bytes, not indexed\n",
                            c->get_name().c_str());
            continue;
        }
        entry.path[used] = '\0';
        m_table[c->get_name().c_str()].push_back(entry);
    }
}

reel::character* RenderFX::SearchIndex::Find(const char* path) const
{
    if (!path)
        return nullptr;
    const char* lastDot = std::strrchr(path, '.');
    const char* key = lastDot ? lastDot + 1 : path;
    const auto list = m_table.find(key);
    if (list == m_table.end())
        return nullptr;
    for (const Entry& entry : list->second)
    {
        const std::size_t entryLength = std::strlen(entry.path);
        const char* component = path;
        std::size_t from = 0;
        for (;;)
        {
            const char* dot = std::strchr(component, '.');
            const std::string part = dot ? std::string(component, static_cast<std::size_t>(dot - component)) : component;
            const char* at = std::strstr(entry.path + from, part.c_str());
            if (!at)
                break;
            from = static_cast<std::size_t>(at - entry.path) + part.size();
            if (from == entryLength)
                return entry.character;
            // The query has run out before the entry's path: this entry does not match.
            if (!dot)
                break;
            component = dot + 1;
        }
    }
    return nullptr;
}
