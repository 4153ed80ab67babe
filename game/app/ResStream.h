#pragma once
// A file stream opened read-only on the stored path of a resource identifier of the resource
// index, under the application folder. Users read it or test IsValid().

#include "game/app/FileStream.h"

class ResStream : public FileStream
{
public:
    // An identifier the index does not hold leaves the stream closed.
    explicit ResStream(int resId);
    ~ResStream() override;

    // The stored path of `resId` ("data/objects/x.bin") for log lines that name a damaged file,
    // or "resource <id>" when the index holds no such identifier. Valid until the next call.
    static const char* NameOf(int resId);
    // The same for the stream's own resource.
    const char* Name() const { return NameOf(m_resId); }

private:
    int m_resId;
};
