#pragma once
// The settings of a gravity-mode particle emitter, and the reader of particle files (XML
// property lists). Colours are kept as given, even beyond 0..1; they are clamped only where
// particles are drawn.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/render/Canvas.h"

namespace engine {

class FileSystem;

struct ParticleConfig {
    // Upper bound on particles alive at once, whatever a file asks for.
    static constexpr int kMaxParticlesLimit = 10000;

    int maxParticles = 100;
    float duration = -1;       // seconds; -1 = forever
    float emissionRate = -1;   // particles per second; < 0 = maxParticles / life
    float angle = 90, angleVariance = 0;
    float speed = 100, speedVariance = 0;
    Vec2 gravity;
    float radialAccel = 0, radialAccelVariance = 0;
    float tangentialAccel = 0, tangentialAccelVariance = 0;
    float life = 1, lifeVariance = 0;
    float startSize = 32, startSizeVariance = 0;
    float endSize = -1, endSizeVariance = 0;  // -1 = same as the start size
    float startSpin = 0, startSpinVariance = 0, endSpin = 0, endSpinVariance = 0;
    Color4F startColor{1, 1, 1, 1};
    Color4F startColorVariance{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 0};
    Color4F endColorVariance{0, 0, 0, 0};
    Vec2 sourcePosition;
    Vec2 positionVariance;
    std::string texture;  // image name; empty = the soft dot
    BlendFunc blend{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};

    // The rate actually used: the given one, or maxParticles / life.
    float effectiveEmissionRate() const;
};

// Parses particle-file text (the texture name is kept as the file gives it). On failure
// returns nothing and says why in `error`.
std::optional<ParticleConfig> parseParticleConfig(std::string_view text, std::string& error);

// Reads and parses a particle file and resolves its texture (relative to the file's folder,
// else an asset name). A missing file is reported missing, a malformed one is logged with
// the file name and the reason; both return nothing.
std::optional<ParticleConfig> loadParticleConfig(FileSystem& files, std::string_view file);

}  // namespace engine
