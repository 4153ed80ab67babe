#pragma once
// The game's engine file system. It registers the five data archives, and it maps every name
// the engine asks for onto the name under which the file is stored, through the resource
// index: the engine and the data may name a file by any path, but the archives hold it under
// its base name. Sound files are not in the archives: they are handed out as resource read
// files over the file's resource identifier.

#include "engine/io/CFileSystem.h"

class CustomFileSystem : public korin::io::CFileSystem
{
public:
    // The base names the mapping works on fit this buffer (with the NUL).
    static constexpr int k_nameBufferSize = 256;

    CustomFileSystem();
    ~CustomFileSystem() override;

    // Null, after "ERROR: Missing file", when nothing holds the mapped name (or the base name
    // is too long to map).
    korin::io::IReadFile* createAndOpenFile(const char* filename) override;
    // The base name with its extension: the engine's caches are keyed by it.
    korin::core::stringc getAbsolutePath(const korin::core::stringc& filename) const override;
    // Always empty.
    korin::core::stringc getFileDir(const korin::core::stringc& filename) const override;

    // The name a request is opened under: its base name as a short name, with as many of the
    // last underscores turned back into dots as the file's kind needs. Writes the name into
    // `out`; returns the resource identifier when the index knows the name and its stored path
    // is under "data/audio" (the file is then served from the resource), else −1. False when
    // the base name does not fit the buffer.
    static bool MapName(const char* requested, char (&out)[k_nameBufferSize], int& audioId);
};
