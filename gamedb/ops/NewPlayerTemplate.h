// The template player for a new single-player career player: the existing player whose record the creation
// process copies before writing the user's choices (name, position, appearance, age) over it.
//
// The choices are the random block's NewPlayerChoices and the player block's record (its age). No lock; the
// thread that may use the work database's records.
#pragma once

#include "gamedb/work/GameData.h"

namespace tmpdb {

// Mode kind 10: a random player of the new player's nationality, position group and age (within 3 years), drawn
// from the stored generator; ChooseNewPlayerTemplate's answer when nobody qualifies.
void ChooseNationalNewPlayerTemplate(GameData& data, PlayerKey& out);
// Every other mode: the pool of regions 22 and 51 and player groups 0-3, searched in three passes (position,
// value and a rating of 66-68; position and 63-72; aptitude for the position); among several the lowest rated,
// then the highest player id; the pool's first player when no pass keeps anybody; the invalid key for an empty
// pool.
void ChooseNewPlayerTemplate(GameData& data, PlayerKey& out);

}  // namespace tmpdb
