// The sound file system's zip directory reader over an archive on disk (the input, written to a
// scratch file), with both name foldings, then a few lookups and an entry read through the file
// system's window.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/tamber_fuzz_common.h"
#include "fuzz/temp_folder.h"
#include "src/libs/tamber/src/CZipReader.h"
#include "src/libs/tamber/src/FileSystemInterface.h"

namespace
{
std::string g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietSoundLog();
    g_path = fuzz::tempPath("tarn_fuzz_sound_zip_" + std::to_string(getpid()) + ".zip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::FILE* file = std::fopen(g_path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;
    for (int folding = 0; folding < 2; ++folding)
    {
        tamber::CZipReader reader(g_path.c_str(), folding == 0, folding == 0);
        std::int32_t offset = 0;
        std::int32_t length = 0;
        for (const char* name : {"shot.wav", "SFX/SHOT.WAV", "sfx\\shot.wav", "music.ogg", ""})
            reader.getFileInfo(name, offset, length);
    }
    tamber::FileSystemInterface* files = tamber::FileSystemInterface::GetInstance();
    if (files->SetArchive(g_path.c_str(), true, true, true) == 0)
    {
        if (tamber::FileInterface* entry = files->OpenFile("shot.wav", tamber::TAMBER_FILE_MODE_RB))
        {
            char buffer[64];
            entry->Read(buffer, 1, sizeof(buffer));
            entry->Seek(-4, tamber::TAMBER_SEEK_END);
            entry->Read(buffer, 4, 2);
            files->CloseFile(entry);
        }
    }
    tamber::FileSystemInterface::DestroyInstance();
    std::remove(g_path.c_str());
    return 0;
}
