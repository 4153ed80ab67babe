#pragma once
// The outputs behind the PCM stand-in's channels. This header names no type of the PCM interface,
// so that the ALSA output can include libasound's own headers beside it.

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
namespace qsa
{
namespace detail
{

// Where one channel's bytes go.
class Output
{
public:
    virtual ~Output() = default;
    // The format the channel was set to; false when the output cannot take it.
    virtual bool configure(int rate, int voices, int fragmentBytes) = 0;
    // Drops what is queued (after an under-run, or before the first write).
    virtual bool prepare() = 0;
    // Takes the bytes, waiting while two fragments are queued; returns the bytes taken, fewer (or
    // a negative errno value) when the device under-ran or failed.
    virtual int write(const std::uint8_t* data, int size) = 0;
    virtual bool pause(bool paused) = 0;
    // Waits until what is queued has played.
    virtual void drain() = 0;
    virtual int queuedBytes() = 0;
};

// Writes one line to standard error, prefixed "platform: ".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::unique_ptr<Output> makeMemoryOutput();
std::unique_ptr<Output> makeDiscardOutput();
// Null when the file cannot be created.
std::unique_ptr<Output> makeWavOutput(const std::string& path);
// Null when the device does not open.
std::unique_ptr<Output> makeAlsaOutput(const std::string& device);

} // namespace detail
} // namespace qsa
} // namespace platform
