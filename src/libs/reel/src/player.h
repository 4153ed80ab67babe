#pragma once
// The player as movie loading uses it: the shared context that numbers movie definitions, the
// definition library keyed by path (ignoring case), the interned permanent strings, the working
// directory and the process-wide file opener. The running movie (root, display instances and
// their pools, the script heap and its collector) is not built yet.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class zu_file;
class character_def;
class movie_def_impl;
class player;

typedef zu_file* (*file_opener_callback)(const char* path);

// The opener through which create_movie opens files; the file it returns is the caller's and is
// destroyed with delete_internal.
void register_file_opener_callback(file_opener_callback opener);
file_opener_callback get_file_opener_callback();
// Opens a path for reading through the host's file functions; null when it does not open.
zu_file* open_host_file(const char* path);

class player_context : public ref_counted
{
public:
    player_context();
    ~player_context() override;

    // Each movie definition takes the current value as its number and adds one.
    int take_definition_number() { return m_definition_counter++; }
    const array<player*>& get_players() const { return m_players; }
    void add_player(player* p) { m_players.push_back(p); }
    void remove_player(player* p);

private:
    array<player*> m_players;
    int m_definition_counter;
};

class player : public ref_counted
{
public:
    explicit player(player_context* context);
    ~player() override;

    player_context* get_context() const { return m_context; }
    const char* get_workdir() const { return m_workdir.c_str(); }
    void set_workdir(const char* dir)
    {
        if (dir)
            m_workdir = dir;
    }

    hash<zu_stringi, smart_ptr<character_def>>& get_chardef_library() { return m_library; }

    // The definition of a movie file, read once per player; the library keeps it (the caller
    // gets no reference). Null, with a log line, when there is no opener, the file does not open,
    // or the path is being loaded already (a movie that imports itself, directly or through
    // others, would never finish).
    movie_def_impl* create_movie(const char* path);

    // The interned copy of s among the permanent strings (a zu_stringi, so that labels may be
    // compared without case); it lives as long as the player.
    zu_string* get_const_string(const zu_string& s);

private:
    player_context* m_context;
    hash<zu_string, zu_string*> m_permanent_strings;
    zu_string m_workdir;
    hash<zu_stringi, smart_ptr<character_def>> m_library;
    // Paths whose definitions are being read, outermost first.
    array<zu_stringi> m_loading;
};

} // namespace reel
