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
};
