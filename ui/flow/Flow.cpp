// The screen flow's listener and node-creator registry, the fade listener, and the shared rig's release.
#include "ui/flow/Flow.h"

#include <atomic>
#include <cstring>
#include <new>

#include "norva/heap/Heap.h"

namespace flow {

namespace {

constexpr norva::heap::HeapId kListenerHeap = norva::heap::kHeapShell;

struct CreatorRow {
    const char* kind;
    NodeCreator creator;
};

// The rows are touched on the game driver thread only; the count is also read by observers on other
// threads, so it is atomic (release by the writer after the rows changed, acquire by readers).
CreatorRow gCreators[kMaxNodeCreators];
std::atomic<uint32_t> gCreatorCount{0};

int32_t FindCreator(const char* kind) {
    const uint32_t count = gCreatorCount.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(gCreators[i].kind, kind) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

FlowListener::FlowListener() {
    SetName("FlowListener");
    Initialize(kRootFlowName);
}

void FlowListener::Initialize(const char* name) {
    started_ = false;
    currentName_ = "nil";
    nextName_ = name != nullptr ? name : "nil";
}

uint32_t FlowListener::OnEvent(norva::game::GameContext&, const norva::game::MessageRecord& record) {
    // No flow script can be read yet, so the first flow stays pending.
    if (record.id == norva::game::kMessageTick) started_ = true;
    return 0;
}

FlowListener* CreateFlowListener() {
    try {
        return new (kListenerHeap) FlowListener();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool AddNodeCreator(const char* kind, NodeCreator creator) {
    const uint32_t count = gCreatorCount.load(std::memory_order_relaxed);
    if (kind == nullptr || creator == nullptr || count == kMaxNodeCreators) return false;
    gCreators[count] = {kind, creator};
    gCreatorCount.store(count + 1, std::memory_order_release);
    return true;
}

void RemoveNodeCreator(const char* kind) {
    if (kind == nullptr) return;
    const int32_t found = FindCreator(kind);
    if (found < 0) return;
    const uint32_t count = gCreatorCount.load(std::memory_order_relaxed);
    for (uint32_t i = static_cast<uint32_t>(found) + 1; i < count; ++i) gCreators[i - 1] = gCreators[i];
    gCreatorCount.store(count - 1, std::memory_order_release);
}

bool CallNodeCreator(const char* kind, sys::TaskUnit* parent, const std::string& key, int32_t backward) {
    if (kind == nullptr) return false;
    const int32_t found = FindCreator(kind);
    if (found < 0) return false;
    gCreators[found].creator(parent, key, backward);
    return true;
}

uint32_t GetNodeCreatorCount() { return gCreatorCount.load(std::memory_order_acquire); }

namespace {
BackgroundNameMapping gBackgroundMapping = nullptr;  // game driver thread only
}  // namespace

void SetBackgroundNameMapping(BackgroundNameMapping mapping) { gBackgroundMapping = mapping; }

int32_t MapBackgroundName(const char* name) { return gBackgroundMapping != nullptr ? gBackgroundMapping(name) : -1; }

}  // namespace flow

namespace fade {

namespace {
constexpr norva::heap::HeapId kListenerHeap = norva::heap::kHeapShell;
}

FadeListener::FadeListener() { SetName("FadeListener"); }

uint32_t FadeListener::OnEvent(norva::game::GameContext&, const norva::game::MessageRecord&) { return 0; }

FadeListener* CreateFadeListener() {
    try {
        return new (kListenerHeap) FadeListener();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace fade

namespace draw {

namespace {
// Created by the start-up flow, released by the quit teardown.
std::atomic<SharedRig*> gSharedRig{nullptr};  // atomic, acq/rel
}  // namespace

bool CreateSharedRig(const char* const* boneNames, uint32_t boneCount) {
    if (gSharedRig.load(std::memory_order_acquire) != nullptr) return false;
    if (boneNames == nullptr || boneCount == 0 || boneCount > SharedRig::kMaxBones) return false;
    for (uint32_t i = 0; i < boneCount; ++i) {
        if (boneNames[i] == nullptr) return false;
    }
    SharedRig* rig = norva::heap::HeapNew<SharedRig>(norva::heap::kHeapDefault);
    if (rig == nullptr) return false;
    for (uint32_t i = 0; i < boneCount; ++i) rig->boneNames_[i] = boneNames[i];
    rig->boneCount_ = boneCount;
    gSharedRig.store(rig, std::memory_order_release);
    return true;
}

SharedRig* GetSharedRig() { return gSharedRig.load(std::memory_order_acquire); }

void ReleaseSharedRig() {
    norva::heap::HeapDelete(norva::heap::kHeapDefault, gSharedRig.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace draw
