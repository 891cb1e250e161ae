/*
 * Builds a ParticleConfig from property-list text, starting at the struct's defaults so a file
 * needs to name only the settings it changes. The loader fetches the text, hands it to the parser
 * and then adjusts the texture name; the parser works from the text alone. An unusable number,
 * vector or colour quietly keeps its default, while a wrong root or format, a particle count
 * outside its limits or an unknown blend name rejects everything with a reason.
 */
#include "engine/scene/ParticleConfig.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/PropertyList.h"

namespace engine {
namespace {

// Numbers from a file: anything not finite falls back to the default.
float number(const PlistValue& root, std::string_view key, float fallback) {
    const PlistValue* v = root.find(key);
    if (!v || !v->isNumber()) return fallback;
    double d = v->asReal(fallback);
    // The bound is checked on the double, before narrowing: 2e9 gives the fallback, 1e9 itself
    // still passes.
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return fallback;
    return static_cast<float>(d);
}

// Reads an array of exactly n numbers; n must not exceed 4, the size of tmp. A missing key,
// another length or a single bad element returns false.
bool floats(const PlistValue& root, std::string_view key, float* out, size_t n) {
    const PlistValue* v = root.find(key);
    if (!v || !v->isArray() || v->items().size() != n) return false;
    float tmp[4];
    for (size_t i = 0; i < n; ++i) {
        const PlistValue& item = v->items()[i];
        if (!item.isNumber()) return false;
        double d = item.asReal();
        if (!std::isfinite(d) || std::fabs(d) > 1e9) return false;
        tmp[i] = static_cast<float>(d);
    }
    // Copied only after every element has passed, so a bad second number cannot leave out half
    // written.
    for (size_t i = 0; i < n; ++i) out[i] = tmp[i];
    return true;
}

void vec2(const PlistValue& root, std::string_view key, Vec2& out) {
    float f[2];
    if (floats(root, key, f, 2)) out = {f[0], f[1]};
}

void color(const PlistValue& root, std::string_view key, Color4F& out) {
    float f[4];
    if (floats(root, key, f, 4)) out = {f[0], f[1], f[2], f[3]};
}

}  // namespace

// A rate of zero counts as given and means no emission; only a negative one is derived. With
// maxParticles 100 and life 4 that is 25 per second; a life of zero or less yields 0 instead of
// dividing by it.
float ParticleConfig::effectiveEmissionRate() const {
    if (emissionRate >= 0) return emissionRate;
    return life > 0 ? static_cast<float>(maxParticles) / life : 0.0f;
}

std::optional<ParticleConfig> parseParticleConfig(std::string_view text, std::string& error) {
    auto parsed = parsePropertyList(text, error);
    if (!parsed) return std::nullopt;
    const PlistValue& root = *parsed;
    if (!root.isDict()) {
        error = "the root is not a dict";
        return std::nullopt;
    }
    // The key is optional: a file without it is accepted, one that names another format is
    // refused.
    if (const PlistValue* format = root.find("format")) {
        if (format->asString() != "sparkle-particles") {
            error = "format is \"" + format->asString() + "\", not \"sparkle-particles\"";
            return std::nullopt;
        }
    }

    ParticleConfig c;
    if (const PlistValue* m = root.find("maxParticles"); m && m->isNumber()) {
        // The range is tested in 64 bits, before the cast to int, so a huge count cannot wrap into
        // a valid one. 10000 is accepted, 10001 rejects the file.
        int64_t n = m->asInteger(c.maxParticles);
        if (n < 0 || n > ParticleConfig::kMaxParticlesLimit) {
            error = "maxParticles " + std::to_string(n) + " is outside 0.." +
                    std::to_string(ParticleConfig::kMaxParticlesLimit);
            return std::nullopt;
        }
        c.maxParticles = static_cast<int>(n);
    }
    c.duration = number(root, "duration", c.duration);
    c.emissionRate = number(root, "emissionRate", c.emissionRate);
    c.angle = number(root, "angle", c.angle);
    c.angleVariance = number(root, "angleVariance", c.angleVariance);
    c.speed = number(root, "speed", c.speed);
    c.speedVariance = number(root, "speedVariance", c.speedVariance);
    vec2(root, "gravity", c.gravity);
    c.radialAccel = number(root, "radialAccel", c.radialAccel);
    c.radialAccelVariance = number(root, "radialAccelVariance", c.radialAccelVariance);
    c.tangentialAccel = number(root, "tangentialAccel", c.tangentialAccel);
    c.tangentialAccelVariance = number(root, "tangentialAccelVariance", c.tangentialAccelVariance);
    c.life = number(root, "life", c.life);
    c.lifeVariance = number(root, "lifeVariance", c.lifeVariance);
    c.startSize = number(root, "startSize", c.startSize);
    c.startSizeVariance = number(root, "startSizeVariance", c.startSizeVariance);
    c.endSize = number(root, "endSize", c.endSize);
    c.endSizeVariance = number(root, "endSizeVariance", c.endSizeVariance);
    c.startSpin = number(root, "startSpin", c.startSpin);
    c.startSpinVariance = number(root, "startSpinVariance", c.startSpinVariance);
    c.endSpin = number(root, "endSpin", c.endSpin);
    c.endSpinVariance = number(root, "endSpinVariance", c.endSpinVariance);
    color(root, "startColor", c.startColor);
    color(root, "startColorVariance", c.startColorVariance);
    color(root, "endColor", c.endColor);
    color(root, "endColorVariance", c.endColorVariance);
    vec2(root, "sourcePosition", c.sourcePosition);
    vec2(root, "positionVariance", c.positionVariance);

    if (const PlistValue* t = root.find("texture")) c.texture = t->asString();
    // Each key is paired with the address of the field it sets. A missing key keeps the default
    // factor.
    for (auto [key, slot] : {std::pair{"blendSource", &c.blend.src}, std::pair{"blendDestination", &c.blend.dst}}) {
        const PlistValue* v = root.find(key);
        if (!v) continue;
        auto factor = blendFactorFromName(v->asString());
        if (!factor) {
            error = std::string(key) + " \"" + v->asString() + "\" is not a blend factor";
            return std::nullopt;
        }
        *slot = *factor;
    }
    return c;
}

std::optional<ParticleConfig> loadParticleConfig(FileSystem& files, std::string_view file) {
    auto text = files.read(file);
    if (!text) return std::nullopt;  // reported missing by the file system
    std::string_view name(file);
    size_t slash = name.rfind('/');
    // The trailing slash is kept so the texture name can be appended directly: "fx/star.plist"
    // gives "fx/", and a bare "star.plist" gives an empty folder, which skips the lookup below.
    std::string folder = slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
    std::string error;
    auto config = parseParticleConfig(*text, error);
    if (!config) {
        log("particle file %.*s rejected: %s", static_cast<int>(file.size()), file.data(), error.c_str());
        return std::nullopt;
    }
    // The texture is named relative to the file's folder, else it is an asset name.
    if (!config->texture.empty() && !folder.empty()) {
        // With folder "fx/" and texture "dot.png", "fx/dot.png" is used if it resolves; otherwise
        // the name stays "dot.png".
        std::string relative = folder + config->texture;
        if (files.resolve(relative)) config->texture = relative;
    }
    return config;
}

}  // namespace engine
