/*
 * Sends queued callbacks in the order they were added and deletes each one afterwards.
 */
#include "src/libs/tamber/src/TamberCallbackManager.h"

namespace tamber
{

TamberCallbackManager::~TamberCallbackManager()
{
    for (TamberCallback* callback : m_callbacks)
        TamberDelete(callback);
    m_callbacks.clear();
}

void TamberCallbackManager::Add(TamberCallback* callback)
{
    if (callback)
        m_callbacks.push_back(callback);
}

void TamberCallbackManager::SendAll()
{
    while (!m_callbacks.empty())
    {
        TamberCallback* callback = m_callbacks.front();
        // The callback has left the queue before Send runs; one that Send adds is sent by this
        // same loop.
        m_callbacks.pop_front();
        callback->Send();
        TamberDelete(callback);
    }
}

} // namespace tamber
