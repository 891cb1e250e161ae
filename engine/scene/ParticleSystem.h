#pragma once
// A gravity-mode particle emitter: particles are born at the source (within the position
// variance), fly in a direction at a speed, are pulled by gravity and by radial and
// tangential accelerations, and change size, spin and colour over their life. Every random
// draw comes from the engine's random source, so a fixed seed gives the same picture.
//
// Particles stay where they were born when the system moves (a moved and restarted sparkle
// bursts at its new place while the old particles finish at the old one).

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/scene/Node.h"
#include "engine/scene/ParticleConfig.h"

namespace engine {

class ParticleSystem : public Node {
public:
    // From a particle file; a missing or malformed file gives a system that emits nothing.
    static ParticleSystem* create(Engine& engine, std::string_view file);
    static ParticleSystem* createWithConfig(Engine& engine, const ParticleConfig& config);
    // A short burst in all directions (0.1 s, angle 90 with variance 360) at the window's centre.
    static ParticleSystem* createBurst(Engine& engine, int totalParticles);
    // A continuous petal-like spread at the window's centre.
    static ParticleSystem* createFlower(Engine& engine, int totalParticles);

    ParticleSystem(Engine& engine, const ParticleConfig& config);
    bool init() override;
    void onEnter() override;
    const char* typeName() const override { return "ParticleSystem"; }
    std::string imageName() const override { return textureName_; }
    void draw(DrawList& list, const Affine& toWorld, float opacity) override;

    // ---- lifecycle
    // No new particles; the living ones finish their lives.
    void stopSystem();
    // Starts over from the beginning: living particles go, emission restarts.
    void resetSystem();
    // Whether the emitter is emitting.
    bool isActive() const { return active_; }
    size_t particleCount() const { return particles_.size(); }
    // Advances the simulation by dt seconds (the frame does this while there is work).
    void update(double dt);

    // ---- settings (kept as given; colours are clamped only when drawn)
    const ParticleConfig& config() const { return config_; }
    int totalParticles() const { return config_.maxParticles; }
    void setTotalParticles(int n);
    void setDuration(float seconds) { config_.duration = seconds; }
    void setEmissionRate(float perSecond) { config_.emissionRate = perSecond; }
    void setAngle(float degrees) { config_.angle = degrees; }
    void setAngleVariance(float degrees) { config_.angleVariance = degrees; }
    void setSpeed(float v) { config_.speed = v; }
    void setSpeedVariance(float v) { config_.speedVariance = v; }
    void setGravity(Vec2 g) { config_.gravity = g; }
    void setRadialAccel(float a) { config_.radialAccel = a; }
    void setRadialAccelVariance(float a) { config_.radialAccelVariance = a; }
    void setTangentialAccel(float a) { config_.tangentialAccel = a; }
    void setTangentialAccelVariance(float a) { config_.tangentialAccelVariance = a; }
    void setLife(float seconds) { config_.life = seconds; }
    void setLifeVariance(float seconds) { config_.lifeVariance = seconds; }
    void setStartSize(float s) { config_.startSize = s; }
    void setStartSizeVariance(float s) { config_.startSizeVariance = s; }
    void setEndSize(float s) { config_.endSize = s; }
    void setEndSizeVariance(float s) { config_.endSizeVariance = s; }
    void setStartSpin(float d) { config_.startSpin = d; }
    void setStartSpinVariance(float d) { config_.startSpinVariance = d; }
    void setEndSpin(float d) { config_.endSpin = d; }
    void setEndSpinVariance(float d) { config_.endSpinVariance = d; }
    void setStartColor(Color4F c) { config_.startColor = c; }
    void setStartColorVariance(Color4F c) { config_.startColorVariance = c; }
    void setEndColor(Color4F c) { config_.endColor = c; }
    void setEndColorVariance(Color4F c) { config_.endColorVariance = c; }
    void setSourcePosition(Vec2 p) { config_.sourcePosition = p; }
    void setPositionVariance(Vec2 v) { config_.positionVariance = v; }
    void setBlendFunc(BlendFunc b) { config_.blend = b; }
    BlendFunc blendFunc() const { return config_.blend; }
    // The particle image: a file (missing: the soft dot, reported missing) or a texture.
    void setTexture(std::string_view imageFile);
    void setTexture(RefPtr<Texture> texture);
    Texture* texture() const { return texture_.get(); }

    struct Particle {
        Vec2 pos;     // from the source, in node space
        Vec2 origin;  // the system's position (parent space) at birth
        Vec2 velocity;
        float radialAccel = 0, tangentialAccel = 0;
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
    };
    const std::vector<Particle>& particles() const { return particles_; }

private:
    void emitOne();
    void wake();

    ParticleConfig config_;
    std::vector<Particle> particles_;
    RefPtr<Texture> texture_;
    std::string textureName_;
    bool active_ = true;
    double elapsed_ = 0;
    double emitCounter_ = 0;
};

}  // namespace engine
