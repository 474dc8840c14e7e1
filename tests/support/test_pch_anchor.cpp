// The source of the test programs' precompiled-header targets (tests/CMakeLists.txt): a target needs one
// for CMake to make its precompiled header, which the test programs reuse.
