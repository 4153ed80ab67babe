#pragma once
// A first-in, first-out queue of owned callbacks: SendAll sends and frees them in order.

#include <list>

#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

class TamberCallback
{
public:
    virtual ~TamberCallback() = default;
    virtual void Send() = 0;
};

class TamberCallbackManager
{
public:
    TamberCallbackManager() = default;
    // Frees every queued callback without sending it.
    ~TamberCallbackManager();
    TamberCallbackManager(const TamberCallbackManager&) = delete;
    TamberCallbackManager& operator=(const TamberCallbackManager&) = delete;

    // Takes a callback made with TamberNew; null is ignored.
    void Add(TamberCallback* callback);
    void SendAll();

private:
    std::list<TamberCallback*, TamberAllocator<TamberCallback*>> m_callbacks;
};

} // namespace tamber
