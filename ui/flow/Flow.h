// The screen flow's listener and node-creator registry, the fade listener, and the shared character rig.
#pragma once

#include <cstdint>
#include <string>

#include "norva/game/Listener.h"
#include "norva/game/Message.h"

namespace sys {
class TaskUnit;
}

namespace flow {

// The flow the program starts with.
inline constexpr const char* kRootFlowName = "Root";

// Runs the screen flow on the phase "flow". Flow scripts come with the game data; until they exist the
// listener only waits for its first flow ("Root") and passes every message over.
class FlowListener : public norva::game::Listener {
public:
    FlowListener();
    // Resets the flow state to start with the flow named name.
    void Initialize(const char* name);
    // Returns 0 for every message. Game driver thread.
    uint32_t OnEvent(norva::game::GameContext& context, const norva::game::MessageRecord& record) override;

    const std::string& GetNextName() const { return nextName_; }
    const std::string& GetCurrentName() const { return currentName_; }

private:
    bool started_ = false;
    std::string currentName_ = "nil";
    std::string nextName_ = "nil";
};

// Allocates the listener (heap 10) named "FlowListener" and initialised with "Root"; null when memory is
// short. The caller attaches it to "flow" with listener id 0x1000000; the dispatcher owns it from then on.
FlowListener* CreateFlowListener();

// A node creator: called with the flow root unit, the node's key and the backward flag.
using NodeCreator = void (*)(sys::TaskUnit* parent, const std::string& key, int32_t backward);

// The node-creator registry, searched from the front by exact kind. Kinds are not copied: they must
// outlive their row (the start-up registers string literals). Game driver thread.
inline constexpr uint32_t kMaxNodeCreators = 16;
// Appends a row; false when the registry is full or an argument is null.
bool AddNodeCreator(const char* kind, NodeCreator creator);
// Unlinks the first row of that kind; nothing when there is none.
void RemoveNodeCreator(const char* kind);
// Calls the first row of that kind; false (nothing called) when there is none.
bool CallNodeCreator(const char* kind, sys::TaskUnit* parent, const std::string& key, int32_t backward);
// Rows in the registry.
uint32_t GetNodeCreatorCount();

// The flow's background names: maps a "bgId" text to the menu background id (-1: not a background name).
using BackgroundNameMapping = int32_t (*)(const char* name);
// Installs the mapping (null: none). Game driver thread.
void SetBackgroundNameMapping(BackgroundNameMapping mapping);
// The id the installed mapping gives name; -1 without a mapping. Game driver thread.
int32_t MapBackgroundName(const char* name);

}  // namespace flow

namespace fade {

// The screen fades' listener on "match_end". The fade layers come with the menu drawing; until then it
// passes every message over.
class FadeListener : public norva::game::Listener {
public:
    FadeListener();
    // Returns 0 for every message. Game driver thread.
    uint32_t OnEvent(norva::game::GameContext& context, const norva::game::MessageRecord& record) override;
};

// Allocates the listener (heap 10); null when memory is short. The caller attaches it to "match_end".
FadeListener* CreateFadeListener();

}  // namespace fade

namespace draw {

// The rig shared by every human model: its bone names, in order.
class SharedRig {
public:
    uint32_t GetBoneCount() const { return boneCount_; }
    // The bone name at index, or null outside the rig.
    const char* GetBoneName(uint32_t index) const { return index < boneCount_ ? boneNames_[index] : nullptr; }

private:
    friend bool CreateSharedRig(const char* const* boneNames, uint32_t boneCount);
    static constexpr uint32_t kMaxBones = 64;
    const char* boneNames_[kMaxBones] = {};  // not copied: the start-up passes string literals
    uint32_t boneCount_ = 0;
};

// Creates the shared rig from its bone names (heap 1); false when one exists, the count is 0 or above 64, a
// name is null or memory is short. Game driver thread (start-up flow).
bool CreateSharedRig(const char* const* boneNames, uint32_t boneCount);
// The rig shared by every human model, or null before it is created and after its release. Any thread.
SharedRig* GetSharedRig();
// Deletes the shared rig and clears it; nothing when there is none. Game driver thread (quit teardown).
void ReleaseSharedRig();

}  // namespace draw
