// Draw and registration helpers: the team shuffle behind every random draw, the seeding of a knockout stage from
// the group stage before it, the competitions a team is registered in, a moving player's competition slots, and
// the fixtures of one competition on one day.
//
// The shuffle draws from a clock-seeded generator while mode data are made (direct-index flag 0 or 1) and from the
// work database's stored generator once they are in use (one channel-2 step per key, so a saved mode repeats its
// draws). Main thread or the thread the mode logic runs on; no lock.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/Entries.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// ShuffleTeamKeys picks only among the first this-many keys left at each step.
inline constexpr uint32_t kShuffleWindow = 99;

// A player moving from one team to another (either may be the invalid key: none).
struct PlayerMove {
    PlayerKey player;
    TeamKey source;
    TeamKey destination;
};

// Reorders the keys: each step picks one of the first 99 keys left (r mod 99 mod the count left, r the
// generator's next channel-2 value taken as a non-negative remainder) and moves the last key into its place. One
// draw per key; an empty list draws nothing.
void ShuffleTeamKeys(GameData& data, std::span<TeamKey> teams);
// Lays the knockout stage out from the groups of the stage before it: group n's winner and runner-up go to
// places n and n + G + 1 (even n) or n + G - 1 and n (odd n), G the group count. Leaves the list unchanged when
// the competition or its previous group stage is missing, the group count is odd, a group lacks its standings, a
// place falls outside the list or a place stays empty.
void SeedFromPreviousGroupStage(GameData& data, int32_t competitionId, std::span<TeamKey> teams);
// Appends, once each, the competitions the team is registered in (the main competition of a registered stage,
// or the stage itself for a league stage), each followed by its next stage when its statistics stop once it is
// done. Nothing for the invalid key.
void CollectTeamCompetitions(GameData& data, uint32_t teamKey, CompetitionIdList& out);
// A player moving to no team keeps only the slots of national-team competitions; moving to a team he keeps
// those and the slots of the destination's competitions, and is registered (with a fresh card limit) in each
// destination competition he had no slot for, while free slots last. Nothing for an unknown player or when both
// teams are the invalid key.
void UpdatePlayerCompetitionSlots(GameData& data, PlayerMove move);
// Appends the ids of the fixtures of the competition listed on the day (0xFFFF: today; 365 or more: day 0).
// Listed ids without a fixture are skipped.
void CollectCompetitionFixturesOfDay(GameData& data, uint16_t competitionId, IdVector& out, uint16_t day);

}  // namespace tmpdb
