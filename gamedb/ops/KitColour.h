// Kit colours in CIE L*a*b* and how far apart two colours or two kits are: the referee kit that differs most
// from both teams' kits, the pair of team kits that differ enough, and the kit type a team wears in the current
// match's competition.
//
// Double precision throughout. Pure reads; the thread that may read the work database's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gamedb/work/GameData.h"

namespace tmpdb {

class MatchTeamData;

struct LabColour {
    double L;
    double a;
    double b;
};

// A kit for the contrast measure: its first and second colours.
struct KitLab {
    LabColour first;
    LabColour second;
};

// A team's kit entry and a referee kit entry (8 bytes): descriptor (bits 0-2 kit type, bit 3 a flag, bits 4-7
// the kit number), a further byte, first colour RGB, second colour RGB. A referee entry with bit 3 set is never
// chosen.
struct KitEntry {
    uint8_t descriptor;
    uint8_t byte1;
    uint8_t first[3];
    uint8_t second[3];

    uint32_t Type() const { return descriptor & 7u; }
    bool Flag() const { return (descriptor & 8u) != 0; }
    uint32_t Number() const { return descriptor >> 4; }
};
static_assert(sizeof(KitEntry) == 8);
using RefereeKitEntry = KitEntry;
inline constexpr uint32_t kRefereeKitEntryCount = 10;

// An element of the candidate lists of ChooseContrastingKits (32 bytes, the colour at byte 8).
struct KitCandidate {
    uint8_t kitNumber;
    uint8_t padding[7];
    LabColour colour;
};
static_assert(sizeof(KitCandidate) == 32 && offsetof(KitCandidate, colour) == 8);

// The kit entry of a team record at index 0-9 (10 or more reads entry 0).
KitEntry GetTeamKitEntry(const TeamRecord& team, uint32_t index);

// sRGB-like 8-bit colour -> L*a*b* (gamma 2.2, no linear segment near black).
void KitColourToLab(uint8_t r, uint8_t g, uint8_t b, LabColour& out);
// The perceived difference of two colours: near-black pairs give 5; two saturated colours of similar lightness
// are weighed by their hue difference, two greys by their chroma difference.
double KitColourDifference(double l1, double a1, double b1, double l2, double a2, double b2);
double KitColourDifference(const LabColour& one, const LabColour& two);
// Contrast of two kits, 0-150: the first colours' distance scored 0-100, plus half the second colours'.
double KitPairContrast(const KitLab& a, const KitLab& b);

// The referee kit number 0-9 whose kit contrasts most with both teams' kits (the lower number on ties; 0 when no
// entry scores). The game-data form takes the current match's kits from the team records; the work-database form
// from the game data when it is loaded, else from the current-match team data, else answers 0.
uint8_t ChooseRefereeKit(const KitLab& side0, const KitLab& side1, std::span<const RefereeKitEntry> entries);
uint8_t ChooseRefereeKit(GameData& data, std::span<const RefereeKitEntry> entries);
uint8_t ChooseRefereeKit(std::span<const RefereeKitEntry> entries);

// The first pair (one candidate of each list, at most 255 examined each) whose difference exceeds 20; else the
// pair with the largest difference; (0, 0) when every difference is 0.
void ChooseContrastingKits(std::span<const KitCandidate> listA, std::span<const KitCandidate> listB, uint8_t& indexA,
                           uint8_t& indexB);

// The kit type 0-6 the team wears in the current match's competition (7 when its kit list offers none); 0 when
// the work database is not loaded (the work-database form).
uint32_t ChooseTeamKitType(GameData& data, uint32_t teamKey);
uint32_t ChooseTeamKitType(uint32_t teamKey);

}  // namespace tmpdb
