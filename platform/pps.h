#pragma once
// The tablet publishes service state as PPS objects under "/pps", read as files. On Linux the
// objects are plain files under a root folder of their own: TARN_PPS_ROOT when it is set,
// otherwise a folder of this process in the temporary folder ("<TMPDIR or /tmp>/tarn-pps-<pid>").
// A PPS object reads whole from its start at every read, as it does on the tablet.

namespace platform {

// The folder that stands in for "/pps", without a trailing separator.
const char* ppsRoot();
// Replaces the root (tests); null or "" restores the default. False, and the root unchanged,
// for a path longer than 511 characters.
bool setPpsRoot(const char* path);
// True while the root is the per-process default (which the stand-ins may remove when empty).
bool ppsRootIsDefault();

} // namespace platform
