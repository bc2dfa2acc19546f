// Career player growth, training and money units: the growth rate and stage of a player from his growth curve,
// fatigue and the career counters after a match, the hero's training time, the career event record, the money
// unit conversion and the field tables the growth and training screens share.
//
// Pure reads and small writes of work-database records; no lock. The forms taking a GameData work on that block;
// the others on the work database's (doing nothing, or answering their none value, without one). Main thread or
// the thread the mode logic runs them on.
#pragma once

#include <cstdint>

#include "gamedb/system/MatchSetup.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// ---- field tables ----

// Position 0-12 -> its aptitude field (13, 10, 11, 12, 6, 7, 8, 9, 5, 3, 4, 2, 1); 87 for any other index.
uint32_t PositionToAptitudeField(uint32_t position);
// Aptitude field 1-13 -> its position; 13 for any other field.
uint32_t AptitudeFieldToPosition(uint32_t field);
// Whether a field grows with training (abilities 14-17, 19-35 and 42); false for a field the table lacks.
bool IsGrowthAbilityField(uint32_t field);
// The message-text id naming a field; 0 for a field the table lacks and for rows whose text is not known here.
uint32_t GetAbilityFieldTextId(uint32_t field);
// Whether ability field 14-35 applies to the player: 17 and 28 only for one who can keep goal, 29 never.
bool IsAbilityFieldForPlayer(const PlayerRecord& player, uint32_t field);

// ---- growth ----

// The yearly growth rate at that age from the player's growth curve (type 0-6, curve ages in fields 79-81);
// positive rates are halved; 0 for a type without a curve.
int16_t GetGrowthRate(const PlayerRecord& player, uint32_t age);
// The growth stage 0-8 of the player of that key (0 while he is on loan); the unknown key reads the fall-back
// record. The work-database form answers 0 without game data.
uint32_t GetGrowthStage(GameData& data, const PlayerKey& key);
uint32_t GetGrowthStage(const PlayerKey& key);

// ---- after a match ----

// Lowers the condition (field 84) by the minutes played beyond half the stamina; a league fixture costs a
// fixed amount by stamina instead.
void ApplyMatchFatigue(GameData& data, PlayerRecord& player, int32_t minutesPlayed, uint16_t fixtureId);
void ApplyMatchFatigue(PlayerRecord& player, int32_t minutesPlayed, uint16_t fixtureId);
// Adds 5 to the career boost (40-99, mirrored into field 18) of the hero (mode kind 13) or of a first-user
// club player (kind 12) who played more than 44 minutes; nothing for a player without a career entry.
void RaiseCareerBoost(GameData& data, PlayerRecord& player, int32_t minutesPlayed);
void RaiseCareerBoost(PlayerRecord& player, int32_t minutesPlayed);
// CareerCounterA +1 when played, else -3 (0-3,000).
void AdjustCareerCounterA(PlayerRecord& player, bool played, uint16_t fixtureId);
// CareerCounterB of a player not on loan: +30 when played, unchanged for a substitute of the fixture, else -25
// (0-10,000).
void AdjustCareerCounterB(GameData& data, PlayerRecord& player, bool played, uint16_t fixtureId);
void AdjustCareerCounterB(PlayerRecord& player, bool played, uint16_t fixtureId);

// ---- training ----

// The training sessions the hero still needs for training item 0-86: 60 without a career entry, 0 once the
// item is complete (a progress of 1,000 or more), otherwise by the training level and, for the position items
// 1-13, the positions he already plays. The work-database form answers 60 without game data.
int32_t GetHeroTrainingDays(GameData& data, int32_t item);
int32_t GetHeroTrainingDays(int32_t item);

// ---- career events ----

// Applies event kind 0-33 with value v to the record (counters, maxima, flags, plain values; other kinds
// change nothing) and returns it. The work-database form uses the system data block's record; null without one.
CareerEventRecord& RecordCareerEvent(CareerEventRecord& record, int32_t kind, int32_t value);
CareerEventRecord* RecordCareerEvent(int32_t kind, int32_t value);

// ---- money units ----

// Money in the display unit of MoneyUnit 0-4 (factors 10,000, 75, 100, 65, 200); an unknown unit shows the
// amount itself.
int64_t ToDisplayMoney(const GameData& data, int32_t amount);
int64_t ToDisplayMoney(int32_t amount);
// The inverse, truncated and kept within the int32 range; 0 for an unknown unit.
int32_t FromDisplayMoney(const GameData& data, int64_t amount);
int32_t FromDisplayMoney(int64_t amount);

}  // namespace tmpdb
