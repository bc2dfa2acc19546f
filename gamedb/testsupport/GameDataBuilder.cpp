// Sample tier S0 written into a game data block, and the S1 import from the built data folder.
#include "gamedb/testsupport/GameDataBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/MasterImport.h"
#include "gamedb/work/MasterImporter.h"
#include "platform/file/File.h"
#include "sys/services/DataFileService.h"
#include "sys/services/Language.h"

#ifndef QUORVEX_TESTSUPPORT_DATA_DIR
#define QUORVEX_TESTSUPPORT_DATA_DIR ""
#endif

namespace tmpdb::testing {

namespace {

constexpr uint32_t kTieIndexShift = 22;
constexpr uint32_t kRoundCodeShift = 16;
constexpr uint32_t kRoundCodeMask = 0x3F;
constexpr uint32_t kTieIndexMask = 0x1F;
constexpr uint32_t kFreeTie = 31;
constexpr uint32_t kGoalsPerSide = 5;
constexpr uint32_t kRankingTeamCapacity = 600;
constexpr uint32_t kNationalRankingCapacity = 300;
constexpr uint32_t kAwardEntriesPerRecord = 92;
constexpr auto kImportLimit = std::chrono::seconds(10);

void ResetTie(Tie& tie) {
    tie.sides[0] = kInvalidTeamKey;
    tie.sides[1] = kInvalidTeamKey;
    tie.legs[0] = kNoId16;
    tie.legs[1] = kNoId16;
    tie.word12 = kEmptyTieReference;
    tie.winnerReference = kEmptyTieReference;
    tie.loserReference = kEmptyTieReference;
    tie.sideReferences[0] = kEmptyTieReference;
    tie.sideReferences[1] = kEmptyTieReference;
}

}  // namespace

// ---- calendar ----

GameDataBuilder& GameDataBuilder::SetCalendar(uint16_t currentDay, uint16_t dayCount, uint16_t seasonIndex) {
    data_.calendar.currentDay = currentDay;
    data_.calendar.dayCount = dayCount;
    data_.calendar.seasonIndex = seasonIndex;
    return *this;
}

GameDataBuilder& GameDataBuilder::ListOnDay(uint32_t day, uint16_t fixtureId) {
    if (day >= kCalendarDays) return *this;
    CalendarDay& calendarDay = data_.calendar.days[day];
    if (calendarDay.count >= kFixturesPerDay) return *this;
    calendarDay.fixtureIds[calendarDay.count++] = fixtureId;
    return *this;
}

GameDataBuilder& GameDataBuilder::SetDayCountField(uint32_t day, uint16_t count) {
    if (day < kCalendarDays) data_.calendar.days[day].count = count;
    return *this;
}

// ---- fixtures ----

uint16_t GameDataBuilder::AddFixture(const FixtureSpec& wanted) {
    FixtureRecord* fixture = data_.AllocateFixture();
    if (fixture == nullptr) return kNoId16;
    const uint16_t id = fixture->fixtureId;
    fixture->competitionId = wanted.competitionId;
    fixture->homeTeam = wanted.home;
    fixture->awayTeam = wanted.away;
    fixture->value68 = wanted.stageKind;
    fixture->kind = wanted.leg;
    fixture->played = wanted.played ? 1 : 0;
    fixture->byte5 = wanted.replayFlag;
    std::copy(wanted.homeGoals.begin(), wanted.homeGoals.end(), fixture->goals);
    std::copy(wanted.awayGoals.begin(), wanted.awayGoals.end(), fixture->goals + kGoalsPerSide);
    if (wanted.day != kNotListed) ListOnDay(wanted.day, id);
    return id;
}

GameDataBuilder& GameDataBuilder::SetCurrentMatch(uint16_t fixtureId) {
    FixtureRecord* fixture = fixtureId == kNoId16 ? nullptr : data_.FindFixture(fixtureId);
    if (fixture != nullptr) {
        data_.currentFixture = *fixture;
    } else {
        data_.currentFixture.Reset();
    }
    return *this;
}

// ---- competitions ----

CompetitionRecord& GameDataBuilder::AddCompetition(uint16_t id, int32_t region, uint32_t kind, uint16_t altId) {
    const uint32_t count = CompetitionCountOf(data_);
    CompetitionRecord* begin = data_.competitions;
    const auto idLess = [](const CompetitionRecord& record, uint16_t key) { return record.id < key; };
    CompetitionRecord* position = std::lower_bound(begin, begin + count, id, idLess);
    const uint32_t index = static_cast<uint32_t>(position - begin);
    const bool exists = index < count && position->id == id;
    if (!exists && count < kCompetitionCapacity) {
        std::memmove(static_cast<void*>(position + 1), position, (count - index) * sizeof(CompetitionRecord));
        data_.competitionCount = count + 1;
    }
    CompetitionRecord& record = index < kCompetitionCapacity ? *position : data_.competitions[0];
    record.Reset();
    record.id = id;
    record.alternateId = altId;
    record.nextId = kNoId16;
    record.prevId = kNoId16;
    record.kind = static_cast<uint32_t>(region);
    record.decisionRule = kind;
    record.groupIndex = 255;
    for (TeamKey& key : record.teams.keys) key = kInvalidTeamKey;
    for (Round& round : record.teams.stages) {
        round.kind = kNoRoundCode;
        for (Tie& tie : round.ties) ResetTie(tie);
    }
    return record;
}

CompetitionRecord& GameDataBuilder::Competition(uint16_t id) { return *data_.GetCompetition(id); }

GameDataBuilder& GameDataBuilder::SetEntries(uint16_t id, std::initializer_list<TeamKey> keys) {
    CompetitionRecord& record = Competition(id);
    for (TeamKey& key : record.teams.keys) key = kInvalidTeamKey;
    uint32_t count = 0;
    for (const TeamKey key : keys) {
        if (count == kCompetitionTeamCapacity) break;
        record.teams.keys[count++] = key;
    }
    record.teams.count = count;
    return *this;
}

GameDataBuilder& GameDataBuilder::SetInUse(uint16_t id, uint8_t inUse) {
    Competition(id).inUse = inUse;
    return *this;
}

GameDataBuilder& GameDataBuilder::LinkStages(uint16_t id, uint16_t prevId, uint16_t nextId) {
    CompetitionRecord& record = Competition(id);
    record.prevId = prevId;
    record.nextId = nextId;
    return *this;
}

// ---- rounds and ties ----

uint32_t GameDataBuilder::MakeTieReference(uint16_t competitionId, uint32_t roundCode, uint32_t tieIndex) {
    return competitionId | ((roundCode & kRoundCodeMask) << kRoundCodeShift) |
           ((tieIndex & kTieIndexMask) << kTieIndexShift);
}

uint32_t GameDataBuilder::AddRound(uint16_t competitionId, uint32_t roundCode) {
    CompetitionRecord& record = Competition(competitionId);
    const uint32_t index = RoundCountOf(record);
    if (index >= kKnockoutStageCount) return kNoId16;
    Round& round = record.teams.stages[index];
    round.itemNumber = index;
    round.kind = roundCode;
    round.tieCount = 0;
    for (Tie& tie : round.ties) ResetTie(tie);
    record.roundCount = static_cast<int32_t>(index + 1);
    return index;
}

Tie* GameDataBuilder::AddTie(uint16_t competitionId, uint32_t roundIndex, TeamKey side0, TeamKey side1, uint16_t leg0,
                             uint16_t leg1) {
    if (roundIndex >= kKnockoutStageCount) return nullptr;
    Round& round = Competition(competitionId).teams.stages[roundIndex];
    const uint32_t index = TieCountOf(round);
    if (index >= kTiesPerStage) return nullptr;
    Tie& tie = round.ties[index];
    ResetTie(tie);
    tie.sides[0] = side0;
    tie.sides[1] = side1;
    tie.legs[0] = leg0;
    tie.legs[1] = leg1;
    tie.word12 = MakeTieReference(competitionId, round.kind, index);
    round.tieCount = index + 1;
    return &tie;
}

// ---- standings ----

GameDataBuilder& GameDataBuilder::AddStandingsRow(uint16_t competitionId, TeamKey team, int32_t rank, uint8_t points) {
    StandingsRecord* standings = data_.FindStandings(competitionId);
    if (standings == nullptr) standings = data_.AllocateStandings(competitionId);
    if (standings == nullptr) return *this;
    const uint32_t row = RowCountOf(*standings);
    if (row >= kStandingsRowCapacity) return *this;
    standings->tableA[row].team = team;
    standings->tableA[row].rank = rank;
    standings->tableA[row].points = points;
    standings->rowCount = row + 1;
    return *this;
}

GameDataBuilder& GameDataBuilder::SetRankingCounts(uint16_t competitionId, uint32_t goals, uint32_t assists) {
    StandingsRecord* standings = data_.FindStandings(competitionId);
    if (standings == nullptr) standings = data_.AllocateStandings(competitionId);
    if (standings == nullptr) return *this;
    std::memcpy(standings->subA, &goals, sizeof(goals));
    std::memcpy(standings->subB, &assists, sizeof(assists));
    return *this;
}

// ---- teams ----

TeamRecord* GameDataBuilder::AddTeam(TeamKey key, uint32_t countryId, uint32_t teamType) {
    TeamRecord* team = data_.AddTeam(key.ToWord());
    if (team == nullptr) return nullptr;
    team->SetTeamValue9(countryId);
    team->SetTeamKind(teamType);
    team->SetUserSlot(kNoUserSlot);
    return team;
}

GameDataBuilder& GameDataBuilder::SetUserTeam(TeamKey key, uint32_t userSlot) {
    TeamRecord* team = data_.FindTeam(key.ToWord());
    if (team != nullptr) team->SetUserSlot(userSlot);
    return *this;
}

GameDataBuilder& GameDataBuilder::SetRegionList(uint32_t list, std::initializer_list<uint16_t> teamIds) {
    uint32_t count = 0;
    for (const uint16_t id : teamIds) data_.entryIndex.SetEntry(list, count++, id);
    data_.entryIndex.SetEntryCount(list, count);
    return *this;
}

GameDataBuilder& GameDataBuilder::AddEntryPosition(uint16_t competitionId, uint16_t position, TeamKey team) {
    const uint32_t count = EntryPositionCountOf(data_);
    if (count >= kEntryPositionCapacity) return *this;
    EntryPosition* begin = data_.entryPositions;
    EntryPosition* at = std::upper_bound(begin, begin + count, competitionId,
                                         [](uint16_t key, const EntryPosition& row) { return key < row.competitionId; });
    std::memmove(static_cast<void*>(at + 1), at, static_cast<size_t>(begin + count - at) * sizeof(EntryPosition));
    *at = EntryPosition{position, competitionId, team};
    data_.entryPositionCount = count + 1;
    return *this;
}

// ---- rankings and awards ----

GameDataBuilder& GameDataBuilder::AddTeamRanking(TeamKey team, int32_t rank, int32_t classValue) {
    TeamList<kRankingTeamCapacity>& table = data_.teamListA;
    if (table.count >= kRankingTeamCapacity) return *this;
    TeamListEntry& entry = table.entries[table.count++];
    entry.team = team;
    entry.a = rank;
    entry.b = classValue;
    return *this;
}

GameDataBuilder& GameDataBuilder::AddNationalRanking(TeamKey team, int32_t rank) {
    TeamList<kNationalRankingCapacity>& table = data_.teamListB;
    if (table.count >= kNationalRankingCapacity) return *this;
    TeamListEntry& entry = table.entries[table.count++];
    entry.team = team;
    entry.a = rank;
    return *this;
}

GameDataBuilder& GameDataBuilder::AddAwardEntry(uint16_t kind, int32_t category, PlayerKey player) {
    TitleTable::Entry* record = nullptr;
    for (TitleTable::Entry& entry : data_.titleTable.entries) {
        if (entry.id == kind) {
            record = &entry;
            break;
        }
        if (record == nullptr && entry.id == kNoId16) record = &entry;
    }
    if (record == nullptr) return *this;
    record->id = kind;
    for (uint32_t i = 0; i < kAwardEntriesPerRecord; ++i) {
        TitleTable::Item& item = record->items[i];
        if (!(item.player == kInvalidPlayerKey)) continue;
        item.value = static_cast<uint32_t>(category);
        item.player = player;
        break;
    }
    return *this;
}

// ---- mode state ----

GameDataBuilder& GameDataBuilder::SetDirectIndex(uint32_t flag) {
    data_.modeDataState = flag;
    return *this;
}

GameDataBuilder& GameDataBuilder::SetRandomState(uint32_t channel0, uint32_t channel1, uint32_t channel2) {
    data_.randomBlock.random[0] = channel0;
    data_.randomBlock.random[1] = channel1;
    data_.randomBlock.random[2] = channel2;
    return *this;
}

// ---- the S1 import ----

bool ImportSampleDatabase(GameData& data, std::string* error, const std::string& dataFolder) {
    const std::string folder = dataFolder.empty() ? std::string(QUORVEX_TESTSUPPORT_DATA_DIR) : dataFolder;
    sys::SetTextLanguage(0, true);
    pf::SetFolder(pf::Folder::kAssetRoot, folder);
    if (!sys::DataFileService::Create(sys::kDataFileArchiveCount, sys::kDataFileLoaderCount)) {
        if (error != nullptr) *error = "the data file service could not be created";
        pf::ResetFolderTable();
        return false;
    }
    MasterImporter importer;
    importer.Start(&data);
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + kImportLimit;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        done = ImportAll(importer);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    importer.Release();
    sys::DataFileService::Destroy();
    pf::ResetFolderTable();
    if (!done && error != nullptr) *error = "the S1 import did not finish from " + folder;
    return done;
}

}  // namespace tmpdb::testing
