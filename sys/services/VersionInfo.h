// The data-pack version record and the two update lists, read at start-up from "cpk_dat/common/etc/version/".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

class File;

inline constexpr const char* kVersionFolder = "cpk_dat/common/etc/version/";
// Versions 0 (the program) and 1-5 (the data packs).
inline constexpr int32_t kVersionCount = 6;
inline constexpr int32_t kVersionFileCount = 5;
inline constexpr const char* kProgramVersionText = "1.16";
// Version file: a zero-terminated version text at byte 0, a second text at byte 7 (kept, not used further).
inline constexpr uint32_t kVersionSecondTextOffset = 7;

// "1.16" -> 116, "1.5" -> 105, "2" -> 200; digits stop at the first other character; 0 for no digits. Values
// too large for 32 bits are clamped.
int32_t ParseVersionText(const char* text, size_t length);

// The version record: a singleton (heap 10) created and destroyed by the base module. Main thread.
class VersionInfo {
public:
    // Creates the record (program 116 "1.16", data packs 0 "0.00", second versions 100 "1.00"); false when one
    // exists or memory is short.
    static bool Create();
    static void Destroy();
    // The record, or null.
    static VersionInfo* GetInstance();

    // One step of the read: open the next version file that exists (heap 10), wait for it, parse it; a missing
    // file leaves its version at 0. Reading is done after the fifth file.
    void Step();
    bool IsDone() const { return state_ == kStateDone; }
    // Releases a pending request and starts the read over.
    void Reset();

    // Version x100 of index 0-5 (0 outside).
    int32_t GetVersion(int32_t index) const;
    // version / 100 when at least 100, else 0; version % 100.
    int32_t GetMajor(int32_t index) const;
    int32_t GetMinor(int32_t index) const;
    // Index 0: the program version is not 100; others: not 0.
    bool IsSet(int32_t index) const;
    // The version's text ("" outside 0-5).
    const char* GetText(int32_t index) const;
    int32_t GetSecondVersion(int32_t index) const;

    ~VersionInfo();

private:
    static constexpr int32_t kStateOpen = 0;
    static constexpr int32_t kStateWait = 1;
    static constexpr int32_t kStateParse = 2;
    static constexpr int32_t kStateDone = 3;

    VersionInfo();
    void Advance();

    int32_t state_ = kStateOpen;
    int32_t fileIndex_ = 0;
    File* request_ = nullptr;
    int32_t versions_[kVersionCount] = {};
    std::string texts_[kVersionCount];
    int32_t secondVersions_[kVersionCount] = {};
    std::string secondTexts_[kVersionCount];
};

// The version file of data pack index 1-5 ("Version_dp.bin", ...), or null.
const char* GetVersionFileName(int32_t index);

// The two update lists: list 0 from "UpdateDp.bin", list 1 from the region's file. A singleton (heap 10)
// created and destroyed by the base module; the base module's second stage steps it. Main thread.
class UpdateList {
public:
    static constexpr uint32_t kVersionMask = 0x3FFF;
    static constexpr uint32_t kChangeKind0 = 1u << 24;
    static constexpr uint32_t kChangeKind1 = 1u << 25;
    static constexpr int32_t kListCount = 2;

    static bool Create();
    static void Destroy();
    static UpdateList* GetInstance();

    // State 0: a request (heap 10) for each file that exists; 1: wait for both; 2: read each into its list and
    // release it; 3: done. A missing or short file gives one entry of version 0 without flags.
    void Step();
    bool IsDone() const { return state_ == kStateDone; }
    // Whether list has an entry with from < version <= to and the change flag of kind (0 or 1).
    bool HasChange(int32_t list, int32_t kind, uint32_t from, uint32_t to) const;
    const std::vector<uint32_t>& GetEntries(int32_t list) const { return lists_[list < 0 || list >= kListCount ? 0 : list]; }

    ~UpdateList();

private:
    static constexpr int32_t kStateStart = 0;
    static constexpr int32_t kStateWait = 1;
    static constexpr int32_t kStateRead = 2;
    static constexpr int32_t kStateDone = 3;

    UpdateList() = default;

    int32_t state_ = kStateStart;
    File* requests_[kListCount] = {};
    std::vector<uint32_t> lists_[kListCount];
};

// The base row's two-file start-up loader is the update-list reader.
using StartupFileLoader = UpdateList;

// The update file of list 1 for a region code (0 Europe, 1 the United States, 2 and 3 the regional markets).
const char* GetRegionUpdateFileName(int32_t regionCode);

}  // namespace sys
