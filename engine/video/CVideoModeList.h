#pragma once
// The device's list of video modes. On the tablet nothing adds a mode, so it reports no
// modes, a 0 by 0 desktop and depth 0.

#include <vector>

#include "engine/video/IVideoModeList.h"

namespace korin {
namespace video {

class CVideoModeList : public IVideoModeList
{
public:
    CVideoModeList();
    ~CVideoModeList() override;

    int getVideoModeCount() const override;
    core::dimension2d<int> getVideoModeResolution(int index) const override;
    int getVideoModeDepth(int index) const override;
    core::dimension2d<int> getDesktopResolution() const override { return DesktopSize; }
    int getDesktopDepth() const override { return DesktopDepth; }

    void setDesktop(int depth, const core::dimension2d<int>& size);
    // The index of the mode; an existing mode is not added twice. The list stays sorted by
    // width, then height, then depth.
    int addMode(const core::dimension2d<int>& size, int depth);

private:
    struct SVideoMode
    {
        core::dimension2d<int> size;
        int depth;
    };

    bool isValidIndex(int index) const;

    int DesktopDepth;
    std::vector<SVideoMode> VideoModes;
    core::dimension2d<int> DesktopSize;
};

} // namespace video
} // namespace korin
