/*
 * Emits, ages, moves and draws particles, driven by one scheduled frame callback. Creation fixes
 * the emission rate, picks a texture and schedules update(), which first emits what is due and
 * then advances every particle, the new ones included; draw() only reads the result. The callback
 * removes itself once emission has stopped and no particle is left, so whatever restarts the work
 * has to call wake() again, as resetSystem() and onEnter() do.
 */
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/RenderServices.h"

namespace engine {
namespace {

constexpr const char* kUpdateKey = "particles";

// Each call takes one draw from the shared random source, so adding, dropping or reordering calls
// in emitOne() changes the picture a fixed seed gives.
float vary(Random& random, float value, float variance) { return value + variance * random.signedUnit(); }

Color4F varyColor(Random& random, const Color4F& c, const Color4F& v) {
    return {vary(random, c.r, v.r), vary(random, c.g, v.g), vary(random, c.b, v.b), vary(random, c.a, v.a)};
}

Vec2 windowCentre(Engine& engine) {
    Size s = engine.stage().visibleSize();
    return {s.width / 2, s.height / 2};
}

}  // namespace

ParticleSystem::ParticleSystem(Engine& engine, const ParticleConfig& config) : Node(engine), config_(config) {
    // Clamped before the rate is derived from it: a request for 20000 with life 2 and no given
    // rate becomes 10000 particles at 5000 per second.
    config_.maxParticles = std::clamp(config_.maxParticles, 0, ParticleConfig::kMaxParticlesLimit);
    // A derived rate is fixed at creation, so later changes of the life keep the rate.
    config_.emissionRate = config_.effectiveEmissionRate();
}

bool ParticleSystem::init() {
    particles_.reserve(static_cast<size_t>(config_.maxParticles));
    setTexture(config_.texture);
    wake();
    return true;
}

ParticleSystem* ParticleSystem::createWithConfig(Engine& engine, const ParticleConfig& config) {
    return createNodeIn<ParticleSystem>(engine, config);
}

ParticleSystem* ParticleSystem::create(Engine& engine, std::string_view file) {
    auto config = loadParticleConfig(engine.files(), file);
    if (config) return createWithConfig(engine, *config);
    ParticleConfig nothing;
    nothing.maxParticles = 0;
    nothing.emissionRate = 0;
    ParticleSystem* ps = createWithConfig(engine, nothing);
    // init() has already scheduled the callback; with the system inactive and empty, the first
    // update() removes it again.
    ps->active_ = false;
    return ps;
}

ParticleSystem* ParticleSystem::createBurst(Engine& engine, int totalParticles) {
    ParticleConfig c;
    c.maxParticles = totalParticles;
    c.duration = 0.1f;
    c.emissionRate = static_cast<float>(std::max(totalParticles, 0)) / c.duration;
    c.angle = 90;
    c.angleVariance = 360;
    c.speed = 70;
    c.speedVariance = 40;
    c.life = 5;
    c.lifeVariance = 2;
    c.startSize = 15;
    c.startSizeVariance = 10;
    c.endSize = -1;
    c.startColor = {0.7f, 0.1f, 0.2f, 1};
    c.startColorVariance = {0.5f, 0.5f, 0.5f, 0};
    c.endColor = {0.5f, 0.5f, 0.5f, 0};
    c.endColorVariance = {0.5f, 0.5f, 0.5f, 0};
    c.blend = BlendFunc::additive();
    ParticleSystem* ps = createWithConfig(engine, c);
    // Setting the position after creation is early enough: particles are born only in update(),
    // and emitOne() records the position at that moment.
    ps->setPosition(windowCentre(ps->engine()));
    return ps;
}

ParticleSystem* ParticleSystem::createFlower(Engine& engine, int totalParticles) {
    ParticleConfig c;
    c.maxParticles = totalParticles;
    c.duration = -1;
    c.life = 4;
    c.lifeVariance = 1;
    // Matches births to the mean life: 100 particles living 4 s need 25 per second.
    c.emissionRate = static_cast<float>(std::max(totalParticles, 0)) / c.life;
    c.angle = 90;
    c.angleVariance = 360;
    c.speed = 80;
    c.speedVariance = 10;
    c.radialAccel = -60;
    c.tangentialAccel = 15;
    c.startSize = 30;
    c.startSizeVariance = 10;
    c.endSize = -1;
    c.startColor = {0.5f, 0.5f, 0.5f, 1};
    c.startColorVariance = {0.5f, 0.5f, 0.5f, 0.5f};
    c.endColor = {0, 0, 0, 1};
    c.blend = BlendFunc::additive();
    ParticleSystem* ps = createWithConfig(engine, c);
    ps->setPosition(windowCentre(ps->engine()));
    return ps;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // A cleanup (removal) drops the frame callback; a system put back resumes its work.
    if (active_ || !particles_.empty()) wake();
}

void ParticleSystem::wake() { schedule(kUpdateKey, [this](double dt) { update(dt); }); }

void ParticleSystem::setTotalParticles(int n) {
    // Lowering the limit drops surplus particles at once from the end of the vector, which is not
    // sorted by age. The emission rate stays as it was.
    config_.maxParticles = std::clamp(n, 0, ParticleConfig::kMaxParticlesLimit);
    if (particles_.size() > static_cast<size_t>(config_.maxParticles))
        particles_.resize(static_cast<size_t>(config_.maxParticles));
    particles_.reserve(static_cast<size_t>(config_.maxParticles));
}

void ParticleSystem::setTexture(std::string_view imageFile) {
    // The requested name is kept even when the soft dot stands in, so imageName() reports what was
    // asked for.
    textureName_ = imageFile;
    RefPtr<Texture> t;
    if (!imageFile.empty()) t = RenderServices::of(engine()).textures().get(imageFile);
    texture_ = t ? t : RenderServices::of(engine()).softDot();
}

void ParticleSystem::setTexture(RefPtr<Texture> texture) {
    texture_ = texture ? texture : RenderServices::of(engine()).softDot();
    textureName_ = texture ? texture->name() : std::string();
}

void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = config_.duration;
    emitCounter_ = 0;
}

void ParticleSystem::resetSystem() {
    // A system with no room for particles stays inactive. wake() is needed below because a
    // finished system has dropped its callback.
    active_ = config_.maxParticles > 0;
    elapsed_ = 0;
    emitCounter_ = 0;
    particles_.clear();
    wake();
}

void ParticleSystem::emitOne() {
    const ParticleConfig& c = config_;
    Particle p;
    Random& random = engine().random();
    p.timeToLive = std::max(0.0f, vary(random, c.life, c.lifeVariance));
    p.pos = {c.sourcePosition.x + c.positionVariance.x * random.signedUnit(),
             c.sourcePosition.y + c.positionVariance.y * random.signedUnit()};
    p.origin = position();

    p.color = varyColor(random, c.startColor, c.startColorVariance);
    Color4F end = varyColor(random, c.endColor, c.endColorVariance);
    float life = p.timeToLive;
    // Rates use this particle's own varied life: size 32 to 0 over 4 s gives -8 per second. A zero
    // life gives 0.
    auto perSecond = [life](float from, float to) { return life > 0 ? (to - from) / life : 0.0f; };
    p.deltaColor = {perSecond(p.color.r, end.r), perSecond(p.color.g, end.g), perSecond(p.color.b, end.b),
                    perSecond(p.color.a, end.a)};

    p.size = std::max(0.0f, vary(random, c.startSize, c.startSizeVariance));
    // With -1 the size stays constant, endSizeVariance is ignored and no random numbers are drawn.
    if (c.endSize != -1) p.deltaSize = perSecond(p.size, std::max(0.0f, vary(random, c.endSize, c.endSizeVariance)));
    p.rotation = vary(random, c.startSpin, c.startSpinVariance);
    p.deltaRotation = perSecond(p.rotation, vary(random, c.endSpin, c.endSpinVariance));

    float a = degreesToRadians(vary(random, c.angle, c.angleVariance));
    float speed = vary(random, c.speed, c.speedVariance);
    p.velocity = Vec2{std::cos(a), std::sin(a)} * speed;
    p.radialAccel = vary(random, c.radialAccel, c.radialAccelVariance);
    p.tangentialAccel = vary(random, c.tangentialAccel, c.tangentialAccelVariance);
    particles_.push_back(p);
}

void ParticleSystem::update(double dt) {
    if (dt < 0 || !std::isfinite(dt)) return;
    const auto limit = static_cast<size_t>(config_.maxParticles);
    if (active_) {
        float rate = config_.emissionRate;
        if (rate > 0) {
            double interval = 1.0 / rate;
            // Time is saved up only while there is room, so a full system does not release a burst
            // when particles die. At rate 10, a dt of 0.25 from a zero counter emits two and
            // carries 0.05 over.
            if (particles_.size() < limit) emitCounter_ += dt;
            while (particles_.size() < limit && emitCounter_ > interval) {
                emitOne();
                emitCounter_ -= interval;
            }
        }
        elapsed_ += dt;
        // Checked after emission, so the frame that passes the duration still emits its share. A
        // duration of -1 never ends by itself.
        if (config_.duration != -1 && config_.duration < elapsed_) stopSystem();
    }

    const float step = static_cast<float>(dt);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= step;
        if (p.timeToLive <= 0) {
            // Order of the others does not matter; drop by moving the last one here.
            p = particles_.back();
            particles_.pop_back();
            // i is not advanced, because the particle just moved into this slot has not been
            // stepped yet.
            continue;
        }
        Vec2 fromSource = p.pos - config_.sourcePosition;
        float len = fromSource.length();
        // A particle exactly on the source has no direction; zero vectors avoid the division and
        // leave it to gravity alone.
        Vec2 radial = len > 0 ? fromSource * (1.0f / len) : Vec2{};
        Vec2 tangential{-radial.y, radial.x};
        Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + config_.gravity;
        // Velocity changes first and the new value moves the particle: from rest, gravity -10 and
        // a step of 0.1 give velocity -1 and a move of -0.1.
        p.velocity = p.velocity + accel * step;
        p.pos = p.pos + p.velocity * step;
        p.color = {p.color.r + p.deltaColor.r * step, p.color.g + p.deltaColor.g * step,
                   p.color.b + p.deltaColor.b * step, p.color.a + p.deltaColor.a * step};
        p.size = std::max(0.0f, p.size + p.deltaSize * step);
        p.rotation += p.deltaRotation * step;
        ++i;
    }

    if (!active_ && particles_.empty()) unschedule(kUpdateKey);
}

void ParticleSystem::draw(DrawList& list, const Affine& toWorld, float opacity) {
    if (particles_.empty() || !texture_) return;
    const float w = static_cast<float>(texture_->width());
    const float h = static_cast<float>(texture_->height());
    const float longest = std::max(w, h);
    if (longest <= 0) return;
    const Vec2 here = position();
    for (const Particle& p : particles_) {
        if (p.size <= 0) continue;
        // Cancels the system's movement since birth. Born at system x 100 with pos.x 10, a
        // particle gets at.x -40 once the system is at 150, which is still 110 in the parent when
        // the node is neither scaled nor turned.
        Vec2 at = p.pos + (p.origin - here);
        // The size is the length of the longer side: a 64x32 texture at size 16 is drawn 16x8.
        float k = p.size / longest;
        float rad = degreesToRadians(p.rotation);
        float c = std::cos(rad) * k, s = std::sin(rad) * k;
        // translate(at) * rotate(clockwise) * scale(k) * translate(-centre)
        Affine local{c, -s, s, c, 0, 0};
        // Shifts the image so that its centre, not its corner, lands on the particle: unrotated,
        // 32 wide at scale 0.5 and at.x 100, tx is 92.
        local.tx = at.x - (local.a * w / 2 + local.c * h / 2);
        local.ty = at.y - (local.b * w / 2 + local.d * h / 2);
        DrawItem item = DrawItem::fromTexture(texture_, toWorld * local);
        item.opacity = opacity;
        item.tint = color();
        item.color = p.color.clamped();
        item.blend = config_.blend;
        list.add(std::move(item));
    }
}

}  // namespace engine
