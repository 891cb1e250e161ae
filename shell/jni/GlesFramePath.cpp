/*
 * Answers each present call with false and a fixed error text, touching no GL state, so
 * contextLost has nothing to forget.
 */
#include "shell/jni/GlesFramePath.h"

namespace sparkle::jni {

struct GlesFramePath::Impl {};

GlesFramePath::GlesFramePath() : impl_(std::make_unique<Impl>()) {}
GlesFramePath::~GlesFramePath() = default;

bool GlesFramePath::present(const engine::Image&, int, int, std::string* error) {
    if (error) *error = "GL ES drawing is not in this build yet";
    return false;
}

void GlesFramePath::contextLost() {}

}  // namespace sparkle::jni
