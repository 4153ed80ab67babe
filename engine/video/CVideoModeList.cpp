#include "engine/video/CVideoModeList.h"

namespace korin {
namespace video {

CVideoModeList::CVideoModeList() : DesktopDepth(0), DesktopSize(0, 0) {}

CVideoModeList::~CVideoModeList() {}

int CVideoModeList::getVideoModeCount() const { return static_cast<int>(VideoModes.size()); }

bool CVideoModeList::isValidIndex(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < VideoModes.size();
}

core::dimension2d<int> CVideoModeList::getVideoModeResolution(int index) const
{
    if (!isValidIndex(index))
        return core::dimension2d<int>(0, 0);
    return VideoModes[static_cast<std::size_t>(index)].size;
}

int CVideoModeList::getVideoModeDepth(int index) const
{
    if (!isValidIndex(index))
        return 0;
    return VideoModes[static_cast<std::size_t>(index)].depth;
}

} // namespace video
} // namespace korin
