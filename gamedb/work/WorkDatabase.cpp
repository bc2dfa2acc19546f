// The work database holder: its life, its team records, and its per-frame load step with the follow-up files.
#include "gamedb/work/WorkDatabase.h"

#include <cstdio>
#include <cstring>

#include "norva/heap/Heap.h"
#include "sys/services/File.h"

namespace tmpdb {

namespace {

std::atomic<WorkDatabase*> gHolder{nullptr};  // atomic, acq/rel: written on the creating thread, read anywhere

constexpr uint32_t kInvalidTeamKey = 0xFFFFFFFFu;
constexpr uint32_t kIdKindLimit = 0x60000000u;
constexpr uint32_t kIdKindShift = 28;

}  // namespace

uint32_t TeamRecord::GetKeyWord() const {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void TeamRecord::SetKeyWord(uint32_t key) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(key >> (8 * i));
}

TeamRecord* GameData::FindTeam(uint32_t key) {
    if (key == kInvalidTeamKey) return nullptr;
    const uint16_t teamId = static_cast<uint16_t>(key >> 16);
    for (uint32_t i = 0; i < teamCount_; ++i) {
        if (teams_[i].GetTeamId() == teamId) return &teams_[i];
    }
    return nullptr;
}

TeamRecord* GameData::AddTeam(uint32_t key) {
    if (teamCount_ == kTeamRecordCapacity) return nullptr;
    TeamRecord* record = &teams_[teamCount_++];
    std::memset(record->bytes, 0, sizeof(record->bytes));
    record->SetKeyWord(key);
    return record;
}

uint32_t GetIdKind2(uint32_t id) { return id < kIdKindLimit ? id >> kIdKindShift : 0; }

WorkDatabase::~WorkDatabase() {
    if (pendingFile_ != nullptr) pendingFile_->Release();
}

void WorkDatabase::StartLoad() {
    lock_.Lock();
    if (pendingFile_ != nullptr) {
        pendingFile_->Release();
        pendingFile_ = nullptr;
    }
    gameData_.Clear();
    nextFollowUp_ = 0;
    state_.store(LoadState::kImporting, std::memory_order_release);
    lock_.Unlock();
}

bool WorkDatabase::IsLoaded() const { return state_.load(std::memory_order_acquire) == LoadState::kLoaded; }

bool WorkDatabase::IsLoading() const {
    const LoadState state = state_.load(std::memory_order_acquire);
    return state == LoadState::kImporting || state == LoadState::kFollowUps;
}

bool WorkDatabase::AddFollowUpFile(const char* path, uint32_t dataHeap, FollowUpHandler handler) {
    if (path == nullptr || handler == nullptr) return false;
    lock_.Lock();
    const bool added = followUpCount_ < kMaxFollowUpFiles;
    if (added) followUps_[followUpCount_++] = {path, dataHeap, handler};
    lock_.Unlock();
    return added;
}

void WorkDatabase::SetLoadFinishedHook(LoadFinishedHook hook) {
    lock_.Lock();
    loadFinishedHook_ = hook;
    lock_.Unlock();
}

void WorkDatabase::UpdateLoad() {
    lock_.Lock();
    switch (state_.load(std::memory_order_relaxed)) {
        case LoadState::kImporting:
            // No master table is listed yet, so the import has nothing left to read.
            if (loadFinishedHook_ != nullptr) loadFinishedHook_();
            state_.store(LoadState::kFollowUps, std::memory_order_release);
            StepFollowUps();
            break;
        case LoadState::kFollowUps:
            StepFollowUps();
            break;
        default:
            break;
    }
    lock_.Unlock();
}

// Lock held. Starts the next follow-up file, or hands a finished one to its handler; a file that fails is
// reported and skipped so that the load still completes.
void WorkDatabase::StepFollowUps() {
    while (true) {
        if (pendingFile_ != nullptr) {
            if (pendingFile_->IsBusy()) return;
            const FollowUp& followUp = followUps_[nextFollowUp_];
            if (pendingFile_->HasFailed()) {
                std::fprintf(stderr, "work database: cannot read \"%s\" (error %d); its data is left out\n",
                             followUp.path, static_cast<int>(pendingFile_->GetError()));
            } else {
                followUp.handler(pendingFile_, pendingFile_->GetData(), pendingFile_->GetSize());
            }
            pendingFile_->Release();
            pendingFile_ = nullptr;
            ++nextFollowUp_;
        }
        if (nextFollowUp_ >= followUpCount_) {
            state_.store(LoadState::kLoaded, std::memory_order_release);
            return;
        }
        const FollowUp& followUp = followUps_[nextFollowUp_];
        pendingFile_ = sys::File::Create(followUp.path, static_cast<norva::heap::HeapId>(followUp.dataHeap));
        if (pendingFile_ == nullptr) {
            std::fprintf(stderr, "work database: no memory to read \"%s\"; its data is left out\n", followUp.path);
            ++nextFollowUp_;
            continue;
        }
        pendingFile_->StartLoad();
    }
}

WorkDatabase* CreateWorkDatabase() {
    if (WorkDatabase* existing = GetWorkDatabase()) return existing;
    WorkDatabase* holder = norva::heap::HeapNew<WorkDatabase>(kWorkDatabaseHeap);
    gHolder.store(holder, std::memory_order_release);
    return holder;
}

void DestroyWorkDatabase() {
    norva::heap::HeapDelete(kWorkDatabaseHeap, gHolder.exchange(nullptr, std::memory_order_acq_rel));
}

WorkDatabase* GetWorkDatabase() { return gHolder.load(std::memory_order_acquire); }

}  // namespace tmpdb
