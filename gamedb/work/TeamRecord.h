// The work database's team record: 1,312 bytes, stored whole in save data, and its helpers.
//
// Fields this code reads or writes (byte positions, little-endian):
//      0  team key: uint16 first half, uint16 second half (the team id; bits 12-15 its variant)
//      4  char[70]  name
//     74  char[4]   short name (3 characters and the terminator)
//    176  32 x 8    member player keys {uint32 first, uint32 packed id}
//    436  uint32    bits 0-6 region code, bits 7-14 user slot (255 = none), bits 15-23 a 9-bit value (the
//                   country id), bits 29-31 the country class
//    440  32 x u8   per-member (shirt) numbers
//    472  32 x i32  member order (member indexes by line-up slot, 255 = none)
//    600  6 x u8    set-piece takers (member indexes, roles 0-5), 606 uint8 captain, 607 three further roles
//    712  uint16    team flags: bit 1 flag 1, bits 2-4 team kind, bits 5-7 style, bits 8-11 flags 8-11
//    720  uint32    bits 0-8 alternative country id, bits 9-15 member count
//    724  uint8     bits 0-3 scaled colours present, bit 4 + k: kit k has a custom colour
//    725  2 x 3     custom colours of kits 0 and 1 (R, G, B)
//    731  4 x 3     scaled colours
//    744  3 x 108   tactic sets: eleven uint32 slot positions, eleven {int16 x, int16 y}, nine plan bytes
//   1068  10 x u8   coach settings (values 1-10)
//   1080  144 bytes game-plan tactics settings, 1224 3 x uint16 game-plan values
//   1230  10 x 8    kit descriptors {head, second byte, colour A (R, G, B), colour B}; head bits 0-2 kit kind,
//                   bit 3 a flag, bits 4-7 kit number; bytes 2-4 and 5-7 of descriptor 0 are the default colours
//                   of kits 0 and 1
//   1310  uint8     home stadium id
// and, for the competitions the team is registered in (TeamCompetitionSlots, see TeamCompetitionSlot below):
//     78  15 x 6    {uint16 competition id (0xFFFF = free), four counter bytes}
//    432  2 x u16   the two competitions recorded for the team this season (CompetitionSlots, 0xFFFF = none)
//    610  15 x 6    the two word counters of each slot, 24 bits each (little-endian)
// The other bytes belong to the database operations and the modes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamedb/work/PlayerRecord.h"

namespace tmpdb {

inline constexpr size_t kTeamRecordSize = 1312;
inline constexpr size_t kTeamKeyOffset = 0;
inline constexpr size_t kTeamNameOffset = 4;
inline constexpr size_t kTeamNameBytes = 70;  // 69 characters and the terminator
inline constexpr size_t kTeamShortNameOffset = 74;
inline constexpr size_t kTeamShortNameBytes = 4;
inline constexpr size_t kTeamMembersOffset = 176;
inline constexpr uint32_t kTeamMemberCapacity = 32;
inline constexpr size_t kTeamUserWordOffset = 436;
inline constexpr size_t kTeamMemberNumbersOffset = 440;
inline constexpr size_t kTeamKindOffset = 712;
inline constexpr size_t kTeamMemberCountOffset = 720;
inline constexpr size_t kTeamColorPresenceOffset = 724;  // bits 0-3 scaled colours, bits 4-5 team colours
inline constexpr size_t kTeamColorsOffset = 725;         // two colours of three bytes
inline constexpr size_t kTeamScaledColorsOffset = 731;   // four colours of three bytes
inline constexpr size_t kTeamTacticsOffset = 744;
inline constexpr uint32_t kTacticSetCount = 3;
inline constexpr size_t kTacticSetSize = 108;
inline constexpr uint32_t kFormationSlotCount = 11;
inline constexpr size_t kTacticCoordinatesOffset = 44;  // within a set: eleven {int16 x, int16 y}
inline constexpr size_t kTacticPlanValuesOffset = 88;  // within a set: nine plan values (bytes 1-9)
inline constexpr uint32_t kPlanValueCount = 9;
inline constexpr size_t kTeamMemberOrderOffset = 472;
inline constexpr size_t kTeamSetPieceSlotsOffset = 600;
inline constexpr uint32_t kSetPieceRoleCount = 6;
inline constexpr size_t kTeamCaptainSlotOffset = 606;
inline constexpr size_t kTeamCoachSettingsOffset = 1068;
inline constexpr uint32_t kCoachSettingCount = 10;
inline constexpr size_t kTeamPlanSettingsOffset = 1080;  // the game plan's 144 bytes of tactics settings
inline constexpr size_t kTeamPlanSettingsBytes = 144;
inline constexpr size_t kTeamPlanValuesOffset = 1224;  // the game plan's three 16-bit values
inline constexpr uint32_t kTeamPlanValueCount = 3;
inline constexpr size_t kTeamHomeStadiumOffset = 1310;
inline constexpr size_t kTeamUniformSlotsOffset = 1230;  // ten 8-byte kit descriptors
inline constexpr uint32_t kTeamUniformSlotCount = 10;
inline constexpr size_t kTeamUniformSlotSize = 8;
inline constexpr size_t kTeamCompetitionSlotsOffset = 78;
inline constexpr size_t kTeamCompetitionSlotHeadSize = 6;
inline constexpr uint32_t kTeamCompetitionSlotCount = 15;
inline constexpr size_t kTeamSeasonCompetitionsOffset = 432;
inline constexpr uint32_t kTeamSeasonCompetitionCount = 2;
inline constexpr size_t kTeamCompetitionWordsOffset = 610;
inline constexpr size_t kTeamCompetitionWordSize = 3;
inline constexpr uint32_t kTeamCompetitionWordMax = 0xFFFFFF;
static_assert(kTeamCompetitionSlotsOffset + kTeamCompetitionSlotCount * kTeamCompetitionSlotHeadSize <=
              kTeamMembersOffset);
static_assert(kTeamMembersOffset + kTeamMemberCapacity * sizeof(PlayerKey) <= kTeamSeasonCompetitionsOffset);
static_assert(kTeamSeasonCompetitionsOffset + kTeamSeasonCompetitionCount * 2 <= kTeamUserWordOffset);
static_assert(kTeamCompetitionWordsOffset + kTeamCompetitionSlotCount * 2 * kTeamCompetitionWordSize <=
              kTeamKindOffset);
static_assert(kTeamUniformSlotsOffset + kTeamUniformSlotCount * kTeamUniformSlotSize <= kTeamRecordSize);
static_assert(kTeamTacticsOffset + kTacticSetCount * kTacticSetSize <= kTeamUniformSlotsOffset);
static_assert(kTeamMembersOffset + kTeamMemberCapacity * sizeof(PlayerKey) <= kTeamUserWordOffset);
static_assert(kTeamMemberOrderOffset + kTeamMemberCapacity * 4 <= kTeamSetPieceSlotsOffset);
static_assert(kTeamTacticsOffset + kTacticSetCount * kTacticSetSize <= kTeamCoachSettingsOffset);
static_assert(kTeamCoachSettingsOffset + kCoachSettingCount <= kTeamPlanSettingsOffset);
static_assert(kTeamPlanSettingsOffset + kTeamPlanSettingsBytes <= kTeamPlanValuesOffset);
static_assert(kTeamPlanValuesOffset + kTeamPlanValueCount * sizeof(uint16_t) <= kTeamUniformSlotsOffset);
static_assert(kTeamUniformSlotsOffset + kTeamUniformSlotCount * kTeamUniformSlotSize <= kTeamHomeStadiumOffset);
static_assert(kTacticPlanValuesOffset + kPlanValueCount <= kTacticSetSize);

// Team flag bits (the 16-bit word at 712).
inline constexpr uint32_t kTeamFlag1Bit = 1;
inline constexpr uint32_t kTeamTypeShift = 2;  // 3 bits: 0 club, 1 national team
inline constexpr uint32_t kTeamStyleShift = 5;  // 3 bits
inline constexpr uint32_t kTeamFlag8Bit = 8;
inline constexpr uint32_t kTeamFlag9Bit = 9;
inline constexpr uint32_t kTeamFlag10Bit = 10;
inline constexpr uint32_t kTeamFlag11Bit = 11;

// User slot meaning "no user".
inline constexpr uint32_t kNoUserSlot = 255;

// Formation positions: 0 goalkeeper (and unassigned for an outfield slot), 1-3 defence, 4-8 midfield,
// 9-12 attack; above 12 unassigned.
inline constexpr uint32_t kPositionGoalkeeper = 0;
inline constexpr uint32_t kPositionLastDefence = 3;
inline constexpr uint32_t kPositionLastMidfield = 8;
inline constexpr uint32_t kPositionLastAttack = 12;

// One of a team's 15 competition registrations: the competition id (0xFFFF = a free slot) and its season
// counters, four bytes and two words. The record keeps each word in 24 bits: a write above 16,777,215 stores
// that maximum.
struct TeamCompetitionSlot {
    uint16_t competitionId;
    uint8_t counters[4];
    uint32_t words[2];
};

struct alignas(4) TeamRecord {
    uint8_t bytes[kTeamRecordSize];

    // Zeroes the record and gives it the invalid key (a free record), no user and no competitions.
    void Reset();

    TeamKey GetKey() const;
    void SetKey(TeamKey key);
    // The key as a word (first half low) and its halves.
    uint32_t GetKeyWord() const { return GetKey().ToWord(); }
    void SetKeyWord(uint32_t key) { SetKey(TeamKey::FromWord(key)); }
    uint16_t GetTeamId() const { return GetKey().second; }

    char* GetName() { return reinterpret_cast<char*>(bytes + kTeamNameOffset); }
    const char* GetName() const { return reinterpret_cast<const char*>(bytes + kTeamNameOffset); }
    char* GetShortName() { return reinterpret_cast<char*>(bytes + kTeamShortNameOffset); }
    const char* GetShortName() const { return reinterpret_cast<const char*>(bytes + kTeamShortNameOffset); }

    // Member n (below 32): its key; the invalid key for n of 32 or more.
    PlayerKey GetMember(uint32_t n) const;
    void SetMember(uint32_t n, const PlayerKey& key);  // nothing for n of 32 or more
    uint8_t GetMemberNumber(uint32_t n) const;         // 0 for n of 32 or more
    void SetMemberNumber(uint32_t n, uint8_t number);
    uint32_t GetMemberCount() const;        // bits 9-15 of the word at 720
    void SetMemberCount(uint32_t count);    // keeps the word's other bits; count cut to 7 bits
    uint32_t GetUserSlot() const;           // bits 7-14 of the word at 436
    void SetUserSlot(uint32_t slot);
    uint32_t GetTeamKind() const;           // bits 2-4 of the byte at 712
    void SetTeamKind(uint32_t kind);

    // Competition slot n (below 15); a free slot for n of 15 or more, where the setter does nothing.
    TeamCompetitionSlot GetCompetitionSlot(uint32_t n) const;
    void SetCompetitionSlot(uint32_t n, const TeamCompetitionSlot& slot);
    // The index of the first competition slot holding that id, or 15 when none does.
    uint32_t FindCompetitionSlot(uint16_t competitionId) const;
    bool HasCompetitionSlot(uint16_t competitionId) const {
        return FindCompetitionSlot(competitionId) < kTeamCompetitionSlotCount;
    }
    // Season competition n (0 or 1; CompetitionSlots); 0xFFFF for another n, where the setter does nothing.
    uint16_t GetSeasonCompetition(uint32_t n) const;
    void SetSeasonCompetition(uint32_t n, uint16_t competitionId);

    // Slot position of tactic set s (below 3), slot j (below 11); 0 outside.
    uint32_t GetFormationSlot(uint32_t set, uint32_t slot) const;
    void SetFormationSlot(uint32_t set, uint32_t slot, uint32_t position);
    void SetFormationCoordinates(uint32_t set, uint32_t slot, int16_t x, int16_t y);
    // Slot j's {x, y} of tactic set s; {0, 0} outside.
    void GetFormationCoordinates(uint32_t set, uint32_t slot, int16_t& x, int16_t& y) const;

    uint8_t* GetUniformSlots() { return bytes + kTeamUniformSlotsOffset; }
    const uint8_t* GetUniformSlots() const { return bytes + kTeamUniformSlotsOffset; }

    // True when one of the ten kit descriptors has that kit kind (bits 0-2), flag (bit 3) and number (bits 4-7).
    bool HasKit(uint32_t kind, uint32_t flag, uint32_t number) const;
    // Kit 0 or 1: writes its colour as 0xRRGGBBFF (the custom colour when the kit's custom bit is set, else the
    // default colour in descriptor 0) and returns true; any other kit returns false and writes nothing.
    bool GetTeamColor(uint32_t kit, uint32_t& out) const;
    // Descriptor index below 10: head byte = kind (bits 1-3 of code), flag (bit 0 of code), number (low 4 bits).
    void SetKitDescriptorHead(uint32_t index, uint32_t code, uint32_t number);
    // Bits 15-23 of the word at 436 (the country id); a value above 511 is stored as 1.
    void SetTeamValue9(uint32_t value);
    uint32_t GetTeamValue9() const;
    uint32_t GetRegion() const;        // bits 0-6 of the word at 436
    void SetRegion(uint32_t region);   // cut to 7 bits
    uint32_t GetCountryClass() const;  // bits 29-31 of the word at 436
    void SetCountryClass(uint32_t value);
    uint32_t GetAltCountryId() const;  // bits 0-8 of the word at 720
    void SetAltCountryId(uint32_t id);
    uint16_t GetTeamFlags() const { return ReadHalf(kTeamKindOffset); }  // the 16 flag bits (kTeamFlag...)
    void SetTeamFlags(uint16_t flags) { WriteHalf(kTeamKindOffset, flags); }
    uint8_t GetHomeStadiumId() const { return bytes[kTeamHomeStadiumOffset]; }
    void SetHomeStadiumId(uint8_t id) { bytes[kTeamHomeStadiumOffset] = id; }
    // Set-piece role 0-5 (0 long free kick, 1 and 2 short free kicks, 3 left corner, 4 right corner, 5 penalty):
    // the taker's member index; 255 for a role of 6 or more. The setter ignores such a role.
    uint8_t GetSetPieceSlot(uint32_t role) const;
    void SetSetPieceSlot(uint32_t role, uint8_t member);
    uint8_t GetCaptainSlot() const { return bytes[kTeamCaptainSlotOffset]; }
    void SetCaptainSlot(uint8_t member) { bytes[kTeamCaptainSlotOffset] = member; }
    // Coach setting value 1-10; 0 for another value number, which the setter ignores.
    uint8_t GetCoachSetting(uint32_t value) const;
    void SetCoachSetting(uint32_t value, uint8_t setting);
    // Plan value byte 1-9 of tactic set 0-2; 0 outside, where the setter does nothing.
    uint8_t GetPlanValue(uint32_t set, uint32_t byte) const;
    void SetPlanValue(uint32_t set, uint32_t byte, uint8_t value);
    // Repairs tactic set 0 so that every outfield slot has a position and no line is empty, then copies its
    // outfield slots to sets 1 and 2 (nothing is changed or copied when the formation is already complete).
    void NormaliseFormation();

    uint32_t ReadWord(size_t offset) const;
    void WriteWord(size_t offset, uint32_t value);
    uint16_t ReadHalf(size_t offset) const;
    void WriteHalf(size_t offset, uint16_t value);
};
static_assert(sizeof(TeamRecord) == kTeamRecordSize);

}  // namespace tmpdb
