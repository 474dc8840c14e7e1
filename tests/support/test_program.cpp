// The source of a suite's test program (tests/CMakeLists.txt): a program needs
// one, and its code is all in the objects of its parts.
