/*
 * Keeps running actions grouped by node and advances them on each update(). The entry list gives
 * the order and the map gives the lookup; both point at the same entries and must change together.
 * add() retains and starts an action, and the remove methods stop it and give that reference back.
 * Steps may call back into the manager while it runs, so update() works on a copy and checks what
 * still exists.
 */
#include "engine/action/ActionManager.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::~ActionManager() { clear(); }

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = byTarget_.find(target);
    return it == byTarget_.end() ? nullptr : it->second;
}

void ActionManager::add(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Entry* e = find(target);
    if (!e) {
        e = new Entry;
        e->target = target;
        // The flag counts only for a new entry; a node that already has one keeps its own state.
        e->paused = paused;
        entries_.push_back(e);
        byTarget_[target] = e;
    }
    action->retain();
    e->actions.push_back(action);
    action->start(target);
}

void ActionManager::remove(Action* action) {
    if (!action) return;
    Entry* e = find(action->target());
    if (!e) return;
    auto it = std::find(e->actions.begin(), e->actions.end(), action);
    if (it == e->actions.end()) return;
    e->actions.erase(it);
    action->stop();
    action->release();
}

void ActionManager::removeAllFor(Node* target) {
    Entry* e = find(target);
    if (!e) return;
    std::vector<Action*> gone;
    // The list is taken out and the entry deleted first, so calls set off by stop() or release()
    // cannot change the list being walked.
    gone.swap(e->actions);
    releaseEntry(static_cast<size_t>(std::find(entries_.begin(), entries_.end(), e) - entries_.begin()));
    for (Action* a : gone) {
        a->stop();
        a->release();
    }
}

void ActionManager::removeByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    std::vector<Action*> gone;
    std::erase_if(e->actions, [&](Action* a) {
        if (a->tag() != tag) return false;
        gone.push_back(a);
        return true;
    });
    for (Action* a : gone) {
        a->stop();
        a->release();
    }
}

size_t ActionManager::countFor(const Node* target) const {
    Entry* e = find(target);
    return e ? e->actions.size() : 0;
}

void ActionManager::pauseFor(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeFor(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

void ActionManager::update(double dt) {
    // Work on a snapshot: call steps may start, stop or remove actions and nodes.
    std::vector<std::pair<RefPtr<Node>, std::vector<RefPtr<Action>>>> work;
    work.reserve(entries_.size());
    for (Entry* e : entries_) {
        if (e->paused || e->actions.empty()) continue;
        std::vector<RefPtr<Action>> acts(e->actions.begin(), e->actions.end());
        work.emplace_back(RefPtr<Node>(e->target), std::move(acts));
    }
    for (auto& [node, acts] : work) {
        for (auto& a : acts) {
            // Looked up again for each action, because the one before may have deleted the entry
            // or paused the node.
            Entry* e = find(node.get());
            if (!e || e->paused) break;
            // Skip actions removed meanwhile.
            if (std::find(e->actions.begin(), e->actions.end(), a.get()) == e->actions.end()) continue;
            a->advance(dt);
            if (a->isDone()) remove(a.get());
        }
    }
    // Drop the entries of nodes that have no actions left.
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i]->actions.empty()) releaseEntry(i);
}

// The entry's actions must already be gone: they are not released here.
void ActionManager::releaseEntry(size_t index) {
    Entry* e = entries_[index];
    byTarget_.erase(e->target);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    delete e;
}

void ActionManager::clear() {
    for (Entry* e : entries_) {
        for (Action* a : e->actions) a->release();
        delete e;
    }
    entries_.clear();
    byTarget_.clear();
}

}  // namespace engine
