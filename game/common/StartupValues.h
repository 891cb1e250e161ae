#pragma once
// The values written at every launch, before any other scene reads the store.

namespace engine {
class KeyValueStore;
}

// Writes the launch values of the store's keys, in their fixed order.
void writeStartupValues(engine::KeyValueStore& store);
