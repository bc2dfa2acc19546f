// The system data block: the installation's settings, the 32 user settings entries, team usage counters and
// chat sentences. Its first 98,584 bytes are the body of the system save file.
//
// Layout (100,952 bytes, little-endian; byte positions; values after construction and reset):
//        0  uint32 current user (0)
//        4  32 user settings entries of 2,704 bytes (UserSettingsEntry below)
//   86,532  uint32 0 | 86,536 uint32 256 | 86,540 uint16 0x0F00 | 86,542 six bytes 0x0F | 86,548 uint8 2
//   86,552  uint32 0 | 86,556 float 1.0 | 86,560 four bytes 6 | 86,564 uint16 0x0500 | 86,566 uint8 0
//   86,568  uint32 text language | 86,572 uint32 speech language (the installed ones chosen at reset)
//   86,576  team key (invalid) | 86,580 uint16 0xFFFF | 86,584 uint32 0
//   86,588  ten bytes 2,0,1,10,7,5,1,1,10,7 | 86,598 the same ten bytes
//   86,608  98-byte option record (OptionRecord)
//   86,708  2,311-byte entry table record (EntryTableRecord; its 64 entries are set up on construction only)
//   89,020  uint8 1 | 89,024 42 bytes 0 | 89,068 32 bytes 0
//   89,100  2,160-byte online settings record with the ten chat sentences (OnlineSettingsRecord)
//   91,260  88 bytes 0 | 91,348 uint16 0 | 91,352 int32 -1 | 91,356 uint8 1
//   91,360  team usage table: 850 x {uint16 team id (0xFFFF free), uint16 count A, uint16 count B}
//   96,460  1,828 bytes 0 | 98,288 116 bytes 0 | 98,404 76 bytes 0 | 98,480 44 bytes 0
//   98,524  35 bytes 1 | 98,560 24 bytes 0
//   ---- 98,584: end of the save body; the rest is run-time state rebuilt on every construction ----
//   98,584  272-byte in-match option record (InMatchOptionRecord; byte 143 = 1, word 168 = -1 on construction)
//   98,856  2,048 bytes 0: the match set-up (200 bytes), the career event record (136), the rest unused
//  100,904  one saved player-assist byte per user (SaveUserAssistBytes)
//  100,936  uint8 0xFF | 100,937 uint16 0x00FF | 100,939 uint8 saved-bytes flag | 100,940 uint8 0
//  100,944  uint32 0 | 100,948 uint16 0 | 100,950 uint8 0
//
// User settings entry (2,704 bytes; entry n at 4 + 2,704 n): 0 name (46 bytes) | 46 key selector | 47 key preset |
// 48 button map (16 bytes: 1,3,2,0,4,6,5,7,1,3,2,0,7,5,4,6) | 64 text (513) | 577 text (65) | 642 44 bytes |
// 686 player-assist settings (12 bytes, preset row 2) | 698 uint8 1 | 699 padding | 700 three game plans (668).
//
// Every gap is a named padding member, so the block has no hidden bytes; the construction zeroes the whole block
// first, so padding saves as zero. The block is trivially copyable and large: it lives on the work-database heap
// (28), never on the stack. Main thread, like every work-database user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "gamedb/system/MatchSetup.h"
#include "gamedb/work/PlayerRecord.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

inline constexpr size_t kSystemDataSize = 100952;
inline constexpr size_t kSystemSaveBodySize = 98584;
inline constexpr uint32_t kUserSettingsCount = 32;
inline constexpr size_t kUserSettingsEntrySize = 2704;
inline constexpr size_t kGamePlanRecordSize = 668;
inline constexpr uint32_t kGamePlansPerUser = 3;
inline constexpr uint32_t kPlayerAssistSettingCount = 12;
inline constexpr uint32_t kButtonMapBytes = 16;
inline constexpr uint32_t kTeamUsageCount = 850;
inline constexpr uint32_t kChatSentenceCount = 10;
inline constexpr uint32_t kChatSentenceBytes = 115;  // 114 characters and the terminator
inline constexpr uint32_t kInMatchUserCount = 24;
inline constexpr uint8_t kNoInMatchUser = 32;  // an in-match user entry's user index when it names none

// Team usage kinds: count A, count B, and (GetTeamUse, ListTeamsByUse) their sum.
inline constexpr uint32_t kTeamUseA = 0;
inline constexpr uint32_t kTeamUseB = 1;
inline constexpr uint32_t kTeamUseSum = 2;

// The two built-in key maps (16 bytes each: two pages of eight button rows). Preset 0 is also the default map of
// a reset user entry; preset 1 is the table published beside it.
extern const uint8_t kButtonMapPresets[2][kButtonMapBytes];

// A game-plan record (668 bytes), three per user settings entry.
struct GamePlanRecord {
    uint8_t textA[49];
    uint8_t textB[73];
    uint8_t textC[70];
    uint8_t tacticSets[3][108];  // three formation blocks
    uint32_t tactics[36];        // 32 words (255 after reset), then 16 bytes (0)
    uint16_t values[3];
    uint8_t byte666;
    uint8_t padding667;

    // Sets up the three tactic sets in their cleared form.
    void Construct();
    // Texts zero, tactic sets cleared, the 32 tactics words 255, the rest zero.
    void Reset();
};
static_assert(sizeof(GamePlanRecord) == kGamePlanRecordSize);
static_assert(offsetof(GamePlanRecord, tacticSets) == 192 && offsetof(GamePlanRecord, tactics) == 516);
static_assert(offsetof(GamePlanRecord, values) == 660 && offsetof(GamePlanRecord, byte666) == 666);

// One user's settings entry (2,704 bytes).
struct UserSettingsEntry {
    char name[46];
    uint8_t keySelector;  // byte 46
    uint8_t keyPreset;    // byte 47: 0, 1 or 2 (the entry's own map)
    uint8_t buttonMap[kButtonMapBytes];
    char text64[513];
    char text577[65];
    uint8_t values642[44];
    uint8_t playerAssist[kPlayerAssistSettingCount];
    uint8_t byte698;
    uint8_t padding699;
    GamePlanRecord gamePlans[kGamePlansPerUser];

    // Puts the entry into its reset state (the padding byte is left as it is).
    void Reset();
};
static_assert(sizeof(UserSettingsEntry) == kUserSettingsEntrySize);
static_assert(offsetof(UserSettingsEntry, keySelector) == 46 && offsetof(UserSettingsEntry, buttonMap) == 48);
static_assert(offsetof(UserSettingsEntry, text64) == 64 && offsetof(UserSettingsEntry, text577) == 577);
static_assert(offsetof(UserSettingsEntry, values642) == 642 && offsetof(UserSettingsEntry, playerAssist) == 686);
static_assert(offsetof(UserSettingsEntry, byte698) == 698 && offsetof(UserSettingsEntry, gamePlans) == 700);

// The 98-byte option record at 86,608. Two of its values lie at unaligned positions, so it is kept as bytes.
struct OptionRecord {
    uint8_t bytes[98];

    void Reset();
};
static_assert(sizeof(OptionRecord) == 98);

// The 2,311-byte entry table record at 86,708 (one trailing padding byte rounds it to 2,312).
struct EntryTableRecord {
    struct Entry {
        uint32_t word0;
        float scale;  // 1.0
        uint8_t bytes[16];
        uint8_t byte24;
        uint8_t padding25[3];
        uint32_t word28;
    };
    uint8_t byte0;
    uint8_t padding1[3];
    Entry entries[64];  // set up on construction; the reset leaves them
    uint16_t values[64];
    uint8_t byte2180;
    uint8_t buffers[2][64];
    uint8_t bytes2309[2];
    uint8_t padding2311;

    void ConstructEntries();
    // Zeroes everything but the 64 entries.
    void Reset();
};
static_assert(sizeof(EntryTableRecord::Entry) == 32);
static_assert(offsetof(EntryTableRecord, entries) == 4 && offsetof(EntryTableRecord, values) == 2052);
static_assert(offsetof(EntryTableRecord, byte2180) == 2180 && offsetof(EntryTableRecord, buffers) == 2181);
static_assert(offsetof(EntryTableRecord, bytes2309) == 2309 && sizeof(EntryTableRecord) == 2312);

// The 2,160-byte online settings record at 89,100 with the chat sentences.
struct OnlineSettingsRecord {
    uint8_t byte0;  // 1
    uint8_t padding1;
    uint16_t value2;  // 5,730
    char chatSentences[kChatSentenceCount][kChatSentenceBytes];
    uint16_t value1154;  // 0x0101
    char text1156[513];
    char text1669[65];
    uint8_t bytes1734[21];
    uint8_t padding1755;
    uint32_t word1756;
    uint8_t runA[200];
    uint8_t runB[200];

    void Reset();
};
static_assert(offsetof(OnlineSettingsRecord, chatSentences) == 4 && offsetof(OnlineSettingsRecord, value1154) == 1154);
static_assert(offsetof(OnlineSettingsRecord, text1156) == 1156 && offsetof(OnlineSettingsRecord, text1669) == 1669);
static_assert(offsetof(OnlineSettingsRecord, bytes1734) == 1734 && offsetof(OnlineSettingsRecord, word1756) == 1756);
static_assert(offsetof(OnlineSettingsRecord, runB) == 1960 && sizeof(OnlineSettingsRecord) == 2160);

// The run-time record of the in-match option screens (272 bytes at 98,584): for each of 24 controller slots a
// state byte (1 home, 2 away) and a user index (32: none). Its other bytes belong to those screens.
struct InMatchOptionRecord {
    uint8_t bytes0[44];
    uint8_t modeByte;                       // 44
    uint8_t userStates[kInMatchUserCount];  // 45
    uint8_t userIndexes[kInMatchUserCount]; // 69
    uint8_t bytes93[50];
    uint8_t byte143;  // 1 after the block's construction
    uint8_t bytes144[24];
    int32_t word168;  // -1 after the block's construction
    uint8_t bytes172[100];

    // Every byte zero, every user index "none".
    void Construct();
    void Reset();
};
static_assert(offsetof(InMatchOptionRecord, userStates) == 45 && offsetof(InMatchOptionRecord, userIndexes) == 69);
static_assert(offsetof(InMatchOptionRecord, byte143) == 143 && offsetof(InMatchOptionRecord, word168) == 168);
static_assert(sizeof(InMatchOptionRecord) == 272);

struct TeamUsageEntry {
    uint16_t teamId;  // 0xFFFF: free
    uint16_t countA;
    uint16_t countB;
};
static_assert(sizeof(TeamUsageEntry) == 6);

// Team keys as ListTeamsByUse hands them out (storage on heap 2).
using TeamKeyVector = std::vector<TeamKey, norva::heap::HeapStlAllocator<TeamKey, norva::heap::kHeapStrings>>;

class SystemData {
public:
    // A constructed block on heap (28 for the work database); null when the heap has no room. Main thread.
    static SystemData* Create(norva::heap::HeapId heap);
    // Frees a block made by Create on the same heap. Nothing for null.
    static void Destroy(norva::heap::HeapId heap, SystemData* data);

    // Puts every saved member into its reset state (the entry table's 64 entries and the run-time part from
    // 98,584 on are left), then runs PublishSettings.
    void Reset();
    // Hands the edit-mode menus the block's address and first word, the two built-in key maps and, per user,
    // the addresses of bytes 46, 47 and 48 of the user's entry. Run it again after replacing the contents.
    void PublishSettings();

    // Copies byte 686 (the first player-assist setting) of every user entry into the saved bytes and sets the
    // saved-bytes flag.
    void SaveUserAssistBytes();
    // When the flag is set, copies the saved bytes back into byte 686 of every entry and, when clearFlag is
    // set, clears the flag. Nothing without an earlier save.
    void RestoreUserAssistBytes(bool clearFlag);

    // Counts a use of the team in the key's second half: the first entry with that id, or a free entry before
    // it (which is claimed). Kind 0 adds to count A, kind 1 to count B (16-bit, wrapping), kinds above 2 only
    // claim. Nothing for id 0xFFFF, for kind 2 or when every entry is taken by other teams.
    void CountTeamUse(TeamKey team, uint32_t kind);
    // Count A (kind 0), count B (1) or their sum (2) of the team's entry; 0 for id 0xFFFF, a team without an
    // entry or another kind.
    uint32_t GetTeamUse(TeamKey team, uint32_t kind) const;
    // All 850 entries as keys {0, id}, ordered by the kind's count from high to low (a selection sort that takes
    // the first maximum at each step). In table order when the sort's work array (heap 10) cannot be had.
    // Throws std::bad_alloc when out cannot grow to 850 keys (heap 2).
    void ListTeamsByUse(TeamKeyVector& out, uint32_t kind) const;

    // Chat sentence n (0-9), null for another n.
    char* GetChatSentence(uint32_t n);
    // Copies text into sentence n with its terminator, cut at 114 characters; nothing for another n or null text.
    void SetChatSentence(uint32_t n, const char* text);

    // User entry n (0-31), null for another n.
    UserSettingsEntry* GetUserSettings(uint32_t n) { return n < kUserSettingsCount ? &users[n] : nullptr; }
    const UserSettingsEntry* GetUserSettings(uint32_t n) const {
        return n < kUserSettingsCount ? &users[n] : nullptr;
    }

    // The save body: the first 98,584 bytes of the block.
    const uint8_t* GetSaveBody() const { return reinterpret_cast<const uint8_t*>(this); }
    // Replaces the save body with size bytes; false (nothing changed) unless size is 98,584. The caller runs
    // PublishSettings afterwards, as after any replacement of the contents.
    bool LoadSaveBody(const void* data, size_t size);

    // ---- members, in the block's order (public: the settings screens read and write them in place) ----
    uint32_t currentUser;
    UserSettingsEntry users[kUserSettingsCount];
    uint32_t word86532;
    uint32_t word86536;
    uint16_t half86540;
    uint8_t bytes86542[6];
    uint8_t byte86548;
    uint8_t padding86549[3];
    uint32_t word86552;
    float float86556;
    uint8_t bytes86560[4];
    uint16_t half86564;
    uint8_t byte86566;
    uint8_t padding86567;
    uint32_t textLanguage;
    uint32_t speechLanguage;
    TeamKey team86576;
    uint16_t half86580;
    uint8_t padding86582[2];
    uint32_t word86584;
    uint8_t cameraA[10];
    uint8_t cameraB[10];
    OptionRecord options;
    uint8_t padding86706[2];
    EntryTableRecord entryTable;
    uint8_t byte89020;
    uint8_t padding89021[3];
    uint8_t bytes89024[42];
    uint8_t padding89066[2];
    uint8_t bytes89068[32];
    OnlineSettingsRecord online;
    uint8_t bytes91260[88];
    uint16_t half91348;
    uint8_t padding91350[2];
    int32_t word91352;
    uint8_t byte91356;
    uint8_t padding91357[3];
    TeamUsageEntry teamUsage[kTeamUsageCount];
    uint8_t bytes96460[1828];
    uint8_t bytes98288[116];
    uint8_t bytes98404[76];
    uint8_t bytes98480[44];
    uint8_t bytes98524[35];
    uint8_t padding98559;
    uint8_t bytes98560[24];
    // ---- run-time part ----
    InMatchOptionRecord inMatchOptions;
    MatchSetup matchSetup;                // 98,856: today's match set-up (gamedb/system/MatchSetup.h)
    CareerEventRecord careerEvents;       // 99,056
    uint8_t bytes99192[2048 - sizeof(MatchSetup) - sizeof(CareerEventRecord)];
    uint8_t savedAssistBytes[kUserSettingsCount];
    uint8_t byte100936;
    uint8_t half100937[2];  // uint16 0x00FF at an odd position
    uint8_t savedAssistFlag;
    uint8_t byte100940;
    uint8_t padding100941[3];
    uint32_t word100944;
    uint16_t half100948;
    uint8_t byte100950;
    uint8_t padding100951;

private:
    SystemData();
};

// The stored offsets, checked where the members are visible.
struct SystemDataLayout {
    static_assert(offsetof(SystemData, users) == 4 && offsetof(SystemData, word86532) == 86532);
    static_assert(offsetof(SystemData, half86540) == 86540 && offsetof(SystemData, byte86548) == 86548);
    static_assert(offsetof(SystemData, word86552) == 86552 && offsetof(SystemData, float86556) == 86556);
    static_assert(offsetof(SystemData, bytes86560) == 86560 && offsetof(SystemData, half86564) == 86564);
    static_assert(offsetof(SystemData, byte86566) == 86566 && offsetof(SystemData, textLanguage) == 86568);
    static_assert(offsetof(SystemData, speechLanguage) == 86572 && offsetof(SystemData, team86576) == 86576);
    static_assert(offsetof(SystemData, half86580) == 86580 && offsetof(SystemData, word86584) == 86584);
    static_assert(offsetof(SystemData, cameraA) == 86588 && offsetof(SystemData, cameraB) == 86598);
    static_assert(offsetof(SystemData, options) == 86608 && offsetof(SystemData, entryTable) == 86708);
    static_assert(offsetof(SystemData, byte89020) == 89020 && offsetof(SystemData, bytes89024) == 89024);
    static_assert(offsetof(SystemData, bytes89068) == 89068 && offsetof(SystemData, online) == 89100);
    static_assert(offsetof(SystemData, bytes91260) == 91260 && offsetof(SystemData, half91348) == 91348);
    static_assert(offsetof(SystemData, word91352) == 91352 && offsetof(SystemData, byte91356) == 91356);
    static_assert(offsetof(SystemData, teamUsage) == 91360 && offsetof(SystemData, bytes96460) == 96460);
    static_assert(offsetof(SystemData, bytes98288) == 98288 && offsetof(SystemData, bytes98404) == 98404);
    static_assert(offsetof(SystemData, bytes98480) == 98480 && offsetof(SystemData, bytes98524) == 98524);
    static_assert(offsetof(SystemData, bytes98560) == 98560);
    static_assert(offsetof(SystemData, inMatchOptions) == kSystemSaveBodySize);
    static_assert(offsetof(SystemData, matchSetup) == 98856 && offsetof(SystemData, savedAssistBytes) == 100904);
    static_assert(offsetof(SystemData, careerEvents) == 99056);
    static_assert(offsetof(SystemData, byte100936) == 100936 && offsetof(SystemData, half100937) == 100937);
    static_assert(offsetof(SystemData, savedAssistFlag) == 100939 && offsetof(SystemData, byte100940) == 100940);
    static_assert(offsetof(SystemData, word100944) == 100944 && offsetof(SystemData, half100948) == 100948);
    static_assert(offsetof(SystemData, byte100950) == 100950);
};
static_assert(sizeof(SystemData) == kSystemDataSize);
static_assert(std::is_trivially_copyable_v<SystemData>);
static_assert(std::is_standard_layout_v<SystemData>);

}  // namespace tmpdb
