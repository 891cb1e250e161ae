#pragma once
// Decoded clips kept by path within a memory budget; the clip used least recently goes first
// when a new one needs room. A clip larger than the whole budget is not kept. Clips still
// playing stay alive in their voices after they leave the cache. Not locked: its owner locks.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/media/mixer/SoundClip.h"

namespace engine {

class ClipCache {
public:
    explicit ClipCache(size_t budgetBytes) : budget_(budgetBytes) {}

    // The clip kept for `path`, now the most recently used; nullptr when none is kept.
    ClipPtr find(const std::string& path);
    // Keeps `clip` for `path` (replacing one kept before), dropping the least recently used
    // clips until the whole fits the budget.
    void insert(const std::string& path, ClipPtr clip);
    void clear();

    size_t count() const { return entries_.size(); }
    size_t bytes() const { return bytes_; }
    size_t budget() const { return budget_; }
    bool contains(const std::string& path) const { return index_.count(path) != 0; }

private:
    void erase(std::list<std::pair<std::string, ClipPtr>>::iterator it);

    size_t budget_;
    size_t bytes_ = 0;
    std::list<std::pair<std::string, ClipPtr>> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, ClipPtr>>::iterator> index_;
};

}  // namespace engine
