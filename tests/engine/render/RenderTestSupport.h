#pragma once
// Helpers shared by the drawing tests: temporary folders, generated images, golden files.

#include <string>
#include <string_view>

#include "engine/render/Image.h"

namespace rendertest {

// A fresh folder under the system temp directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// tests/fixtures/render/<name>.
std::string fixture(std::string_view name);
void writeFile(const std::string& path, std::string_view bytes);

// A w x h image with a colour ramp, alpha falling from 255 to 64 across it, and an
// opaque one-pixel black border (so placement and rotation are easy to see).
engine::Image gradientImage(int w, int h);
// A round, soft white dot (premultiplied), like a particle texture.
engine::Image softDot(int size);
// An opaque two-colour checkerboard of `cell`-pixel squares.
engine::Image checker(int w, int h, int cell);
engine::Image crop(const engine::Image& image, int x, int y, int w, int h);

struct Difference {
    int maxChannel = 0;      // largest per-channel difference
    size_t overTolerance = 0;  // pixels with a channel beyond the tolerance
};
Difference compare(const engine::Image& a, const engine::Image& b, int tolerance);

// Compares `actual` with tests/fixtures/render/golden/<name>.png. With the environment
// variable SPARKLE_UPDATE_GOLDENS=1 the golden is rewritten instead. On a mismatch the
// actual image is written to $SPARKLE_BUILD/render-golden-failures/<name>.png.
void expectMatchesGolden(const std::string& name, const engine::Image& actual, int tolerance);

// How close a picture drawn another way (the GL canvas) must come to a golden: at most
// `share` of its pixels may have a channel beyond `tolerance`, and none beyond `worst`.
struct Closeness {
    int tolerance;
    double share;
    int worst;
};
// The GL canvas against the software canvas's goldens: the GPU rounds where the software
// loops truncate, which moves a channel by a step or two, and a smoothed outline can land a
// fraction of a pixel differently; measured at most 3 for single layers.
constexpr Closeness kGlesCloseness{8, 0.001, 64};
// Where dozens of soft particles are added on top of each other the truncation of each layer
// adds up (the GL picture is about one step brighter on average; a fraction of a percent of
// pixels differ by more, up to 30 with Mesa's llvmpipe and 54 with its softpipe).
constexpr Closeness kGlesAdditiveCloseness{16, 0.01, 64};

// Compares `actual` with tests/fixtures/render/golden/<name>.png within `closeness`; on a
// mismatch writes the actual image as expectMatchesGolden does (with a "-gles" suffix).
void expectNearGolden(const std::string& name, const engine::Image& actual, const Closeness& closeness);

}  // namespace rendertest
