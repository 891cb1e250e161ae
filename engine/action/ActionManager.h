#pragma once
// Runs every node's actions once per frame. Actions of a node outside the running scene are
// paused until it enters. Stopping or adding actions from inside an action (a call step) is safe.

#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ~ActionManager();
    // Starts `action` on `target` (takes its start state now).
    void add(Action* action, Node* target, bool paused);
    void remove(Action* action);
    void removeAllFor(Node* target);
    void removeByTag(int tag, Node* target);
    size_t countFor(const Node* target) const;
    void pauseFor(Node* target);
    void resumeFor(Node* target);
    // Advances every unpaused action by dt; finished actions are dropped.
    void update(double dt);
    // Drops everything (engine shutdown).
    void clear();

private:
    struct Entry {
        Node* target = nullptr;
        std::vector<Action*> actions;  // each retained
        bool paused = false;
    };
    Entry* find(const Node* target) const;
    void releaseEntry(size_t index);

    std::vector<Entry*> entries_;  // in order of first use, for a stable update order
    std::unordered_map<const Node*, Entry*> byTarget_;
};

}  // namespace engine
