// Fuzz entry: particle-file text through the property-list reader and the particle parser.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/ParticleConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto config = engine::parseParticleConfig(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (config) {
        // What the simulation relies on.
        if (config->maxParticles < 0 || config->maxParticles > engine::ParticleConfig::kMaxParticlesLimit)
            __builtin_trap();
        (void)config->effectiveEmissionRate();
    } else if (error.empty()) {
        __builtin_trap();  // a rejection always says why
    }
    return 0;
}
