// The test framework's header, precompiled once for every test executable (cmake/TarnLibrary.cmake).
#include <gtest/gtest.h>
