// The current match set-up kept in the system data block's run-time part: what the match-day preparation leaves
// for the match set-up and the match presentation (ball, condition flags, stadium, advertising boards, the match
// environment, the pad assignment), and the career event record.
//
// The block outlives a match's move of the game data aside, which is why these values live here and not in the
// game data. Run-time only (never saved); zero after the block's construction, as the rest of that part.
// Layout (from the start of MatchSetup; in-memory only, fixed here so the presentation can pin it):
//     0  uint16  ball id               2  three uint8 condition flags      5  1 byte padding
//     6  uint16  padding               8  uint32 stadium id               12  5 x uint32 advertising-board ids
//    32  MatchEnvironment (23 x int32, 92 bytes)
//   124  ControllerTable: 24 x {side, value, pad} (72 bytes), uint8 user-side count, 2 x uint8 side bytes
//   199  1 byte padding
// Main thread, or whichever thread the mode logic lets run the match-day preparation (never two at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tmpdb {

// The surroundings of one match, for the crowd, the presentation and the commentary (23 int32 values in this
// order). HomeTeamKey holds the key as a word (index half low, id half high).
struct MatchEnvironment {
    int32_t StadiumId;
    int32_t ConditionA;
    int32_t Spare;
    int32_t ConditionB;
    int32_t HomeTeamKey;
    int32_t Region;
    int32_t WeightCodeA;
    int32_t WeightCodeB;
    int32_t HomeSideType;
    int32_t Language;
    int32_t RegionCode;
    int32_t RegionalTitle;
    int32_t HomeShare;
    int32_t AwayShare;
    int32_t Spare2;
    int32_t CrowdKind;
    int32_t HomeClimate;
    int32_t AwayClimate;
    int32_t AtmosphereCode;
    int32_t HomeSongCode;
    int32_t AwaySongCode;
    int32_t HomeChantCode;
    int32_t Online;
};
static_assert(sizeof(MatchEnvironment) == 23 * sizeof(int32_t));
static_assert(offsetof(MatchEnvironment, HomeShare) == 48 && offsetof(MatchEnvironment, Online) == 88);

inline constexpr uint32_t kControllerPadEntryCount = 24;
inline constexpr uint8_t kPadSideNone = 0;
inline constexpr uint8_t kPadSideHome = 1;
inline constexpr uint8_t kPadSideAway = 2;
inline constexpr uint8_t kPadDefaultValue = 32;
inline constexpr uint8_t kNoPad = 255;
inline constexpr uint8_t kNoSideController = 255;

// One pad's assignment to a side of today's match.
struct ControllerPadEntry {
    uint8_t side;   // kPadSide...
    uint8_t value;  // the user's pad value, 32 by default
    uint8_t pad;    // 255 = none
};
static_assert(sizeof(ControllerPadEntry) == 3);

// The users' pads on the two sides of today's match.
struct ControllerTable {
    ControllerPadEntry pads[kControllerPadEntryCount];
    uint8_t userSideCount;  // sides of today's match that a user plays
    uint8_t sides[2];       // per side: 255 = none

    // Every pad entry {none, 32, no pad}, both side bytes 255; the user-side count is left.
    void Reset() {
        for (ControllerPadEntry& entry : pads) entry = {kPadSideNone, kPadDefaultValue, kNoPad};
        sides[0] = sides[1] = kNoSideController;
    }
};
static_assert(sizeof(ControllerTable) == 75);

inline constexpr uint32_t kAdBoardCount = 5;

struct MatchSetup {
    uint16_t ballId;
    uint8_t matchConditionFlag1;
    uint8_t matchConditionFlag2;
    uint8_t matchConditionFlag3;
    uint8_t padding5[3];
    uint32_t stadiumId;
    uint32_t adBoardIds[kAdBoardCount];
    MatchEnvironment environment;
    ControllerTable controllers;
    uint8_t padding199;
};
static_assert(offsetof(MatchSetup, stadiumId) == 8 && offsetof(MatchSetup, adBoardIds) == 12);
static_assert(offsetof(MatchSetup, environment) == 32 && offsetof(MatchSetup, controllers) == 124);
static_assert(sizeof(MatchSetup) == 200);

// Career event kinds 0-33: counters, maxima, flags and plain values, one int32 per kind (kinds 0 and 2 share
// the counter of kind 0; slot 2 stays unused).
inline constexpr uint32_t kCareerEventKindCount = 34;

struct CareerEventRecord {
    int32_t values[kCareerEventKindCount];
};
static_assert(sizeof(CareerEventRecord) == 136);

static_assert(std::is_trivially_copyable_v<MatchSetup> && std::is_standard_layout_v<MatchSetup>);
static_assert(std::is_trivially_copyable_v<CareerEventRecord>);

}  // namespace tmpdb
