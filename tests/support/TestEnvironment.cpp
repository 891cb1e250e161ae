// Linked into every test program: points SPARKLE_FIXTURES and SPARKLE_BUILD at this checkout's
// fixtures and build folder unless the caller set them already.

#include <cstdlib>

namespace {
const bool kEnvironmentSet = [] {
    ::setenv("SPARKLE_FIXTURES", SPARKLE_FIXTURES_DIR, 0);
    ::setenv("SPARKLE_BUILD", SPARKLE_BUILD_DIR, 0);
    return true;
}();
}  // namespace
