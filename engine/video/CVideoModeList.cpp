/*
 * Keeps a list of distinct video modes sorted by width, height and depth, and stores the desktop's
 * mode separately. Modes enter through addMode and are read back by index, where an index out of
 * range yields a zero size or depth.
 */
#include "engine/video/CVideoModeList.h"

#include <algorithm>

namespace korin {
namespace video {

CVideoModeList::CVideoModeList() : DesktopDepth(0), DesktopSize(0, 0) {}

CVideoModeList::~CVideoModeList() {}

int CVideoModeList::getVideoModeCount() const { return static_cast<int>(VideoModes.size()); }

bool CVideoModeList::isValidIndex(int index) const
{
    // The sign is tested first, because a negative index would become a huge number in the cast.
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

void CVideoModeList::setDesktop(int depth, const core::dimension2d<int>& size)
{
    DesktopDepth = depth;
    DesktopSize = size;
}

int CVideoModeList::addMode(const core::dimension2d<int>& size, int depth)
{
    const auto sameMode = [&](const SVideoMode& mode) {
        return mode.size.Width == size.Width && mode.size.Height == size.Height && mode.depth == depth;
    };
    const auto found = std::find_if(VideoModes.begin(), VideoModes.end(), sameMode);
    if (found != VideoModes.end())
        return static_cast<int>(found - VideoModes.begin());

    VideoModes.push_back(SVideoMode{size, depth});
    // Sorting can move existing modes, so indices handed out earlier may now name other modes.
    // Adding 800×600 to a list holding only 1024×768 returns 0 and shifts the older mode to 1.
    std::sort(VideoModes.begin(), VideoModes.end(), [](const SVideoMode& a, const SVideoMode& b) {
        if (a.size.Width != b.size.Width)
            return a.size.Width < b.size.Width;
        if (a.size.Height != b.size.Height)
            return a.size.Height < b.size.Height;
        return a.depth < b.depth;
    });
    // The new mode's place is known only after sorting, hence the second search.
    return static_cast<int>(std::find_if(VideoModes.begin(), VideoModes.end(), sameMode) - VideoModes.begin());
}

} // namespace video
} // namespace korin
