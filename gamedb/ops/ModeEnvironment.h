// The running mode as the database operations read it: the current game-mode id and its mode kind, with the
// answers used while no game environment exists yet, and the work database's game data.
//
// Internal to gamedb/ops. Any thread (the game-mode id is an atomic snapshot).
#pragma once

#include <cstdint>

#include "gamedb/work/WorkDatabase.h"
#include "sys/environment/GameEnvironment.h"

namespace tmpdb::modeenv {

// Answered without a game environment: matches no row of any table.
inline constexpr int32_t kNoGameMode = -1;
inline constexpr int32_t kNoModeKind = -1;

// Mode kinds branched on by name.
inline constexpr int32_t kKindCup = 8;
inline constexpr int32_t kKindTournament = 9;
inline constexpr int32_t kKindTournamentHero = 10;
inline constexpr int32_t kKindLeague = 11;
inline constexpr int32_t kKindClubCareer = 12;
inline constexpr int32_t kKindPlayerCareer = 13;
inline constexpr int32_t kKindFirstOnline = 16;
inline constexpr int32_t kKindLastOnline = 20;

// The work database's game data, or null (no holder, or a match holds it aside).
inline GameData* WorkGameData() {
    WorkDatabase* holder = GetWorkDatabase();
    return holder != nullptr ? holder->GetGameData() : nullptr;
}

inline bool HasEnvironment() { return sys::GetGameEnvironment() != nullptr; }

inline int32_t GameModeId() {
    const sys::GameEnvironment* environment = sys::GetGameEnvironment();
    return environment != nullptr ? environment->gameModeId.load(std::memory_order_relaxed) : kNoGameMode;
}

// The mode kind, or `none` without a game environment.
inline int32_t ModeKind(int32_t none = kNoModeKind) {
    const sys::GameEnvironment* environment = sys::GetGameEnvironment();
    return environment != nullptr ? environment->GetModeKind() : none;
}

inline bool IsTournamentKind(int32_t kind) { return kind == kKindTournament || kind == kKindTournamentHero; }
inline bool IsLeagueModeKind(int32_t kind) { return kind >= kKindLeague && kind <= kKindPlayerCareer; }

// The online league modes: game-mode ids 42-44 and 47-49.
inline bool IsOnlineLeagueModeId(int32_t id) { return (id >= 42 && id <= 44) || (id >= 47 && id <= 49); }

}  // namespace tmpdb::modeenv
