// Record helpers the competition queries share: the competitions in use, entry lists, rounds, ties and tie
// references, each read within the bounds of its array (counts through gamedb/work/Counts.h).
//
// Pure reads over a game data block; the thread that may read the work database's records.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/work/Counts.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// Round codes: 0-41 league match days, 42-48 knockout rounds, 49 the final, 50 the match for third place.
inline constexpr uint32_t kRoundCodeFinal = 49;
inline constexpr uint32_t kRoundCodeThirdPlace = 50;
inline constexpr uint32_t kRoundCodeNone = 51;

// Competition formats (Kind).
inline constexpr int32_t kFormatLeague = 1;
inline constexpr int32_t kFormatGroupStage = 2;
inline constexpr int32_t kFormatKnockout = 3;
inline constexpr int32_t kFormatSingleMatch = 4;
inline constexpr int32_t kFormatLeagueStage = 5;

// A tie reference: bits 0-15 competition id, 16-21 round code, 22-26 tie index (31 = none).
inline constexpr uint32_t kTieReferenceNoIndex = 31;
inline constexpr uint16_t TieReferenceCompetition(uint32_t reference) { return static_cast<uint16_t>(reference); }
inline constexpr uint32_t TieReferenceRound(uint32_t reference) { return (reference >> 16) & 0x3Fu; }
inline constexpr uint32_t TieReferenceIndex(uint32_t reference) { return (reference >> 22) & 0x1Fu; }
inline constexpr uint32_t MakeTieReference(uint16_t competitionId, uint32_t roundCode, uint32_t tieIndex) {
    return competitionId | ((roundCode & 0x3Fu) << 16) | ((tieIndex & 0x1Fu) << 22);
}

inline bool IsValidTeamKey(uint32_t teamKey) { return teamKey != kInvalidTeamKeyWord; }

inline int32_t KindOf(const CompetitionRecord& record) { return static_cast<int32_t>(record.decisionRule); }
inline int32_t RegionOf(const CompetitionRecord& record) { return static_cast<int32_t>(record.kind); }
// The main id: AltId when set, else the record's own id.
inline uint16_t MainIdOf(const CompetitionRecord& record) {
    return record.alternateId != kNoId16 ? record.alternateId : record.id;
}

// The competition records in use, in record (id) order.
inline std::span<CompetitionRecord> CompetitionsInUse(GameData& data) {
    return {data.competitions, CompetitionCountOf(data)};
}

// The record in use with that id (a linear scan, as "present" means); null when none has it.
inline CompetitionRecord* FindCompetitionInUse(GameData& data, uint16_t id) {
    for (CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

// GameData::FindFixture and GetFixture without the scan in the usual case: a fixture's id is its slot index, so
// the slot of that index answers when it holds the id; otherwise the scan decides.
inline FixtureRecord* FindFixtureById(GameData& data, uint16_t id) {
    if (id < kFixtureCapacity && data.fixtures[id].fixtureId == id) return &data.fixtures[id];
    return data.FindFixture(id);
}
inline FixtureRecord* GetFixtureById(GameData& data, uint16_t id) {
    FixtureRecord* fixture = FindFixtureById(data, id);
    return fixture != nullptr ? fixture : &data.fixtures[0];
}

// Whether the entry list holds the team key (both halves compared).
inline bool EntryListHolds(const CompetitionRecord& record, uint32_t teamKey) {
    const uint32_t count = EntryCountOf(record);
    for (uint32_t i = 0; i < count; ++i) {
        if (record.teams.keys[i].ToWord() == teamKey) return true;
    }
    return false;
}

// Round index 42 or more reads round 0; tie index 16 or more reads tie 0.
inline Round& RoundAt(CompetitionRecord& record, uint32_t index) {
    return record.teams.stages[index < kKnockoutStageCount ? index : 0];
}
inline Tie& TieAt(Round& round, uint32_t index) { return round.ties[index < kTiesPerStage ? index : 0]; }

// The first of the rounds in use with that round code; null when none has it.
inline Round* FindRoundOfCode(CompetitionRecord& record, uint32_t roundCode) {
    const uint32_t count = RoundCountOf(record);
    for (uint32_t i = 0; i < count; ++i) {
        if (record.teams.stages[i].kind == roundCode) return &record.teams.stages[i];
    }
    return nullptr;
}
// The first of the rounds in use with that round code, else round 0.
inline Round& FindRound(CompetitionRecord& record, uint32_t roundCode) {
    Round* round = FindRoundOfCode(record, roundCode);
    return round != nullptr ? *round : record.teams.stages[0];
}

// Whether the team is side 0 or side 1 of the tie (the invalid key is no team).
inline bool TieHoldsTeam(const Tie& tie, uint32_t teamKey) {
    return IsValidTeamKey(teamKey) && (tie.GetTeamKey(0).ToWord() == teamKey || tie.GetTeamKey(1).ToWord() == teamKey);
}
// The tie's own competition id and round code.
inline uint16_t TieCompetitionId(const Tie& tie) { return TieReferenceCompetition(tie.word12); }
inline uint32_t TieRoundCode(const Tie& tie) { return TieReferenceRound(tie.word12); }

}  // namespace tmpdb
