/*
 * Pairs a list in order of use with an index of iterators into it, which stay valid while other
 * entries move or go.
 */
#include "engine/media/mixer/ClipCache.h"

namespace engine {

ClipPtr ClipCache::find(const std::string& path) {
    auto it = index_.find(path);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->second;
}

void ClipCache::insert(const std::string& path, ClipPtr clip) {
    if (auto it = index_.find(path); it != index_.end()) erase(it->second);
    // Tested after the old entry went, so an oversized replacement leaves nothing under `path`.
    if (!clip || clip->bytes() > budget_) return;
    while (!entries_.empty() && bytes_ + clip->bytes() > budget_) erase(std::prev(entries_.end()));
    bytes_ += clip->bytes();
    entries_.emplace_front(path, std::move(clip));
    index_[path] = entries_.begin();
}

void ClipCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

void ClipCache::erase(std::list<std::pair<std::string, ClipPtr>>::iterator it) {
    bytes_ -= it->second->bytes();
    // The key lives in the list node, so the node goes last.
    index_.erase(it->first);
    entries_.erase(it);
}

}  // namespace engine
