#pragma once
// Loader of native script plug-ins. Nothing is loaded on this platform: construction says so,
// and every function lookup answers null.

namespace reel {

class zu_loadlib
{
public:
    explicit zu_loadlib(const char* name);
    ~zu_loadlib() {}

    void* get_function(const char* name) const;

private:
    zu_loadlib(const zu_loadlib&) = delete;
    zu_loadlib& operator=(const zu_loadlib&) = delete;

    void* m_handle;
};

} // namespace reel
