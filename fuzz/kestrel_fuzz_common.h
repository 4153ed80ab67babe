#pragma once
// Shared by the online client's reply fuzz targets: a web service handles one success reply whose
// function id the input's first byte chooses among the service's own, with the rest of the input
// as its payload. The library's debug output is dropped.

#include <cstddef>
#include <cstdint>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

namespace kestrel_fuzz
{

inline void quiet(const char*, void*) {}

// "f|<id>|r|s|<payload>" handed to the component as its finished transfer would hand it.
inline void FeedSuccess(KestrelWebComponent& component, int functionId, const std::uint8_t* data, std::size_t size)
{
    KS_DEBUG_SetSink(&quiet, nullptr);
    std::string reply = "f|" + std::to_string(functionId) + "|r|s|";
    reply.append(reinterpret_cast<const char*>(data), size);
    component.GetHttp()->SetResponseData(reply.data(), static_cast<int>(reply.size()));
    component.OnUpdateParse();
}

} // namespace kestrel_fuzz
