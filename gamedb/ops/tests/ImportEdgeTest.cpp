// The master import's edge cases, step by step, over raw master records written to a scratch data folder: the
// country, player, derby and list conversions; competitions; region lists and entry positions; teams; balls,
// boots and stadiums. Records beyond the game data's room and broken links are left out or defaulted, counted
// and never read outside their lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gamedb/ops/tests/ImportFixture.h"

namespace tmpdb {
namespace {

using testing::Blank;
using testing::ImportFixture;

// ---- record makers ----

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));  // a text of N bytes fills the field unterminated
}

MasterCountryRecord Country(uint32_t id, uint32_t confederation, const std::string& name = "Land", uint32_t crowd = 1) {
    auto record = Blank<MasterCountryRecord>();
    SetMasterBits(record.words, kCountryId, id);
    SetMasterBits(record.words, kCountryCrowd, crowd);
    SetMasterBits(record.words, kCountryAltId, id);
    record.byte8 = static_cast<uint8_t>(confederation);
    Put(record.nameDefault, name);
    return record;
}

MasterTeamRecord Team(uint32_t id, uint32_t flags = 0, uint32_t country = 101, const std::string& name = "Team") {
    auto record = Blank<MasterTeamRecord>();
    record.sortKey = id;
    record.teamId = static_cast<uint16_t>(id);
    record.countryId = static_cast<uint16_t>(country);
    record.flags = flags;
    Put(record.nameDefault, name);
    Put(record.shortNameDefault, "DEF");
    return record;
}

MasterPlayerRecord Player(uint32_t id, const std::string& name = "", const std::string& nameJpn = "") {
    auto record = Blank<MasterPlayerRecord>();
    record.words[0] = id;
    Put(record.name, name);
    Put(record.nameJpn, nameJpn);
    return record;
}

MasterAssignmentRecord Assignment(uint32_t team, uint32_t player, uint32_t order, uint32_t position = 5,
                                  uint32_t roleBits = 0) {
    auto record = Blank<MasterAssignmentRecord>();
    record.playerId = player;
    record.teamId = static_cast<uint16_t>(team);
    record.shirtNumber = static_cast<uint8_t>(order + 1);
    record.x = 20;
    record.word3 = 30u | (order << 8) | (position << 14) | roleBits;
    return record;
}

MasterCoachRecord Coach(uint32_t team, uint32_t setting1) {
    auto record = Blank<MasterCoachRecord>();
    record.words[0] = team;
    SetMasterBits(record.words, kCoachSetting1, setting1);
    return record;
}

MasterSeriesRecord Series(uint32_t key, uint32_t value = 2, uint32_t ordering = 0, uint32_t flag = 0) {
    auto record = Blank<MasterSeriesRecord>();
    SetMasterBits(&record.word0, kSeriesKey, key);
    SetMasterBits(&record.word0, kSeriesValue, value);
    SetMasterBits(&record.word0, kSeriesOrdering, ordering);
    SetMasterBits(&record.word0, kSeriesFlag, flag);
    return record;
}

MasterCompetitionKindRecord Kind(uint32_t id, uint32_t mainFormat, uint32_t subFormat = 0) {
    auto record = Blank<MasterCompetitionKindRecord>();
    SetMasterBits(&record.word0, kKindId, id);
    SetMasterBits(&record.word0, kKindMainFormat, mainFormat);
    SetMasterBits(&record.word0, kKindSubFormat, subFormat);
    return record;
}

MasterRegulationRecord Regulation(uint32_t id, uint32_t series, uint32_t kind = 1, uint32_t stageLink = 0) {
    auto record = Blank<MasterRegulationRecord>();
    SetMasterBits(record.words, kRegulationId, id);
    SetMasterBits(record.words, kRegulationSeriesKey, series);
    SetMasterBits(record.words, kRegulationKindId, kind);
    SetMasterBits(record.words, kRegulationStageLink, stageLink);
    return record;
}

MasterEntryRecord Entry(uint32_t series, uint32_t team, uint32_t listPlace, uint32_t fixedPlace = 0,
                        uint32_t competition = 0, uint32_t group = 0) {
    auto record = Blank<MasterEntryRecord>();
    record.competitionId = static_cast<uint16_t>(competition);
    record.teamId = static_cast<uint16_t>(team);
    record.fixedPlace = static_cast<uint8_t>(fixedPlace);
    record.listPlace = static_cast<uint8_t>(listPlace);
    record.word2 = series | (group << 7);
    return record;
}

MasterDerbyRecord Derby(uint32_t a, uint32_t b, uint32_t id, uint32_t level) {
    auto record = Blank<MasterDerbyRecord>();
    record.teamA = static_cast<uint16_t>(a);
    record.teamB = static_cast<uint16_t>(b);
    record.idAndLevel = static_cast<uint16_t>(id | (level << 10));
    return record;
}

MasterBallRecord Ball(uint32_t id, uint32_t category, const std::string& name = "Ball") {
    auto record = Blank<MasterBallRecord>();
    record.ballId = static_cast<uint16_t>(id);
    record.category = static_cast<uint8_t>(category);
    Put(record.name, name);
    return record;
}

MasterStadiumRecord Stadium(uint32_t id, const std::string& name = "Ground", const std::string& nameJpn = "") {
    auto record = Blank<MasterStadiumRecord>();
    record.stadiumId = static_cast<uint16_t>(id);
    record.word0 = 1000;
    Put(record.name, name);
    Put(record.nameJpn, nameJpn);
    return record;
}

MasterStadiumOrderRecord Order(uint32_t stadium, uint32_t place, uint32_t market) {
    auto record = Blank<MasterStadiumOrderRecord>();
    record.stadiumId = static_cast<uint16_t>(stadium);
    record.word1 = place | (market << 7);
    return record;
}

uint32_t Field(const BallEntry& entry, uint32_t field) {
    uint32_t value = 0;
    entry.GetEntryField(field, value);
    return value;
}

std::vector<uint16_t> List(const GameData& data, uint32_t list) {
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < data.entryIndex.GetEntryCount(list); ++i) ids.push_back(data.entryIndex.GetEntry(list, i));
    return ids;
}

// ---- countries, players, derbies, lists ----

using CountryImport = ImportFixture;

TEST_F(CountryImport, TheBaseTableWinsAnIdAndOnly400OfTheLowestIdsAreKept) {
    std::vector<MasterCountryRecord> base, second;
    for (uint32_t id = 500; id >= 100; --id) base.push_back(Country(id, 2, "Base " + std::to_string(id)));  // 401 ids
    second.push_back(Country(200, 3, "Second 200"));
    second.push_back(Country(50, 3, "Second 50"));  // a new id, the lowest of all
    WriteRecords("Country.bin", base);
    WriteRecords("Country2.bin", second);
    ASSERT_TRUE(LoadTables());
    Import().ImportCountries(false);
    ASSERT_EQ(data_->countryCount, 400u);
    EXPECT_EQ(data_->countries[0].GetCountryId(), 50u);
    EXPECT_EQ(data_->countries[399].GetCountryId(), 498u) << "the two highest of 402 ids are left out";
    EXPECT_STREQ(data_->GetCountry(200)->name, "Base 200");
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kCountryDropped), 2u);
    EXPECT_EQ(data_->countrySide[200].value, 0) << "no side values without the extra table";
}

using PlayerImport = ImportFixture;

TEST_F(PlayerImport, NamesByLanguageAndTheDummyNameOfAnUnnamedPlayer) {
    const struct {
        int32_t language;
        const char* name;
        const char* nameJpn;
        const char* expected;
    } kCases[] = {
        {5, "Ulric", "Uruku", "Uruku"}, {5, "Ulric", "", "Dummy000042"}, {0, "", "Uruku", "Dummy000042"},
        {0, "Ulric", "Uruku", "Ulric"}, {9, "Ulric", "Uruku", "Ulric"},
    };
    WriteRecords("Player.bin", std::vector{Player(42, "x")});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        data_->Reset();
        import_.reset();
        DestroyMasterTableSet();
        sys::SetTextLanguage(c.language, true);
        WriteRecords("Player.bin", std::vector{Player(42, c.name, c.nameJpn)});
        ASSERT_TRUE(LoadTables());
        Import().ImportPlayers();
        ASSERT_EQ(data_->playerCount, 1u);
        EXPECT_STREQ(data_->players[0].name, c.expected);
    }
}

TEST_F(PlayerImport, PlayersStopAt25000RecordsLeavingTheReserveAlone) {
    std::vector<MasterPlayerRecord> players;
    for (uint32_t id = 1; id <= kMaxSortedPlayers + 1; ++id) players.push_back(Player(id, "P"));
    WriteRecords("Player.bin", players);
    ASSERT_TRUE(LoadTables());
    data_->players[kMaxSortedPlayers].keyId = 0x5A5A5A5A;  // a reserve slot of the block
    Import().ImportPlayers();
    EXPECT_EQ(data_->playerCount, kMaxSortedPlayers);
    EXPECT_EQ(data_->players[kMaxSortedPlayers - 1].keyId, kMaxSortedPlayers);
    EXPECT_EQ(data_->players[kMaxSortedPlayers].keyId, 0x5A5A5A5Au);
    EXPECT_EQ(data_->FindPlayer(0, kMaxSortedPlayers + 1), nullptr);
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kPlayerDropped), 1u);
}

using DerbyImport = ImportFixture;

TEST_F(DerbyImport, IdsAndLevelsAreCutToTheirFieldsAndEachIdIsTakenOnce) {
    WriteRecords("Derby.bin", std::vector{Derby(10, 11, 600, 5), Derby(12, 13, 3, 2)});
    WriteRecords("Derby3.bin", std::vector{Derby(20, 21, 600, 1), Derby(14, 15, 1, 0)});
    ASSERT_TRUE(LoadTables());
    Import().ImportDerbies();
    ASSERT_EQ(data_->teamPairCount, 3u) << "the second id 600 is not taken";
    uint32_t id = 0, level = 0;
    ASSERT_TRUE(data_->FindTeamPair(11, 10, id, level));
    EXPECT_EQ(id, 88u);
    EXPECT_EQ(level, 1u);
    EXPECT_FALSE(data_->FindTeamPair(20, 21, id, level));
}

TEST_F(DerbyImport, TheTableIsKeptInTeamOrderSoThatEveryDerbyIsFound) {
    // Derby ids run against the team order: sorted by id alone, the look-up by teams would miss some.
    std::vector<MasterDerbyRecord> derbies;
    for (uint32_t i = 0; i < 40; ++i) derbies.push_back(Derby(1000 - i * 7, 2000 + i, i, i % 2));
    WriteRecords("Derby.bin", derbies);
    ASSERT_TRUE(LoadTables());
    Import().ImportDerbies();
    ASSERT_EQ(data_->teamPairCount, 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        uint32_t id = 0, level = 0;
        ASSERT_TRUE(
            data_->FindTeamPair(static_cast<uint16_t>(2000 + i), static_cast<uint16_t>(1000 - i * 7), id, level))
            << i;
        EXPECT_EQ(id, i);
        EXPECT_EQ(level, i % 2);
    }
}

TEST(DerbyEntry, KindsOfTheSetAndTheFieldsOfTheGet) {
    const auto master = Derby(0x1234, 0x0ABC, 600, 5);
    const struct {
        uint32_t kind;
        int32_t fields[4];  // id, team A, team B, level
    } kCases[] = {
        {0, {88, 0x1234, 0x0ABC, 1}},
        {1, {0, 0, 0, 0}},
        {2, {511, -1, -1, 3}},
        {7, {1, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        DerbyEntry entry = {9, 9, 0xFFFFF800u | 0x7FFu};
        entry.Set(&master, c.kind);
        for (uint32_t field = 0; field < 4; ++field) {
            int32_t value = -99;
            EXPECT_TRUE(entry.Get(field, value)) << field;
            EXPECT_EQ(value, c.fields[field]) << "kind " << c.kind << ", field " << field;
        }
        EXPECT_EQ(entry.word & ~0x7FFu, 0xFFFFF800u) << "the word's other bits are kept";
        int32_t untouched = -99;
        EXPECT_FALSE(entry.Get(4, untouched));
        EXPECT_EQ(untouched, -99);
    }
}

using PlayerListImport = ImportFixture;

TEST_F(PlayerListImport, ListsAreSortedAndStopAt5000Ids) {
    std::vector<MasterSpecialAssignmentRecord> special;
    for (uint32_t i = 0; i < 4990; ++i) special.push_back({5000 - i, static_cast<uint8_t>(i % 7), {}});
    std::vector<MasterDeleteListRecord> deleted;
    for (uint32_t i = 0; i < 20; ++i) deleted.push_back({100 + i});
    WriteRecords("SpecialPlayerAssignment.bin", special);
    WriteRecords("PlayerDeleteList1.bin", deleted);
    ASSERT_TRUE(LoadTables());
    Import().ImportPlayerLists();
    EXPECT_EQ(data_->idLists.total, kIdListPoolSize);
    uint32_t special4990 = 0;
    for (uint32_t list = 0; list < 5; ++list) {
        special4990 += data_->idLists.GetListCount(list);
        for (uint32_t i = 1; i < data_->idLists.GetListCount(list); ++i) {
            EXPECT_LT(data_->idLists.GetListValue(list, i - 1), data_->idLists.GetListValue(list, i)) << list;
        }
    }
    EXPECT_EQ(special4990, 4990u);
    EXPECT_EQ(data_->idLists.GetListCount(5), 10u);
    EXPECT_EQ(data_->idLists.GetListValue(5, 0), MakePlayerId(1, 100));
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kListIdDropped), 10u);
}

// ---- names of every kind: cut to their field, always terminated ----

using NameImport = ImportFixture;

TEST_F(NameImport, FullNameFieldsAreCutToOneCharacterLessAndTerminated) {
    WriteRecords("Ball.bin", std::vector{Ball(1, 0, std::string(kMasterBallNameBytes, 'b'))});
    auto boots = Blank<MasterBootsRecord>();
    boots.bootsId = 1;
    Put(boots.name, std::string(kMasterBootsNameBytes, 'o'));
    WriteRecords("Boots.bin", std::vector{boots});
    WriteRecords("Stadium.bin", std::vector{Stadium(1, std::string(kMasterStadiumNameBytes, 's'))});
    WriteRecords("Country.bin", std::vector{Country(101, 2, std::string(kMasterCountryNameBytes, 'c'))});
    auto team = Team(7, 0, 101, std::string(kMasterTeamNameBytes, 't'));
    Put(team.shortNameDefault, "ABCD");
    WriteRecords("Team.bin", std::vector{team});
    WriteRecords("Coach.bin", std::vector{Coach(7, 5)});
    WriteRecords("Player.bin", std::vector{Player(9, std::string(kMasterNameBytes, 'p'))});
    ASSERT_TRUE(LoadTables());
    Import().RunFull();
    const struct {
        const char* what;
        const char* field;
        size_t kept;
    } kCases[] = {
        {"ball", data_->balls[0].name, kBallNameBytes - 1},
        {"boots", data_->boots[0].name, kBootsNameBytes - 1},
        {"stadium", data_->stadiums[0].name, kStadiumNameBytes - 1},
        {"country", data_->countries[0].name, kCountryNameBytes - 1},
        {"team", data_->teams[0].GetName(), kTeamNameBytes - 1},
        {"short name", data_->teams[0].GetShortName(), 3},
        {"player", data_->players[0].name, kMasterNameMaxChars},
    };
    for (const auto& c : kCases) EXPECT_EQ(std::strlen(c.field), c.kept) << c.what;
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kNameCut), 7u);
}

// ---- competitions ----

using CompetitionImport = ImportFixture;

TEST_F(CompetitionImport, AStageOfTheSameSeriesSharesTheEntriesOfTheOneBefore) {
    WriteRecords("Competition.bin", std::vector{Series(9)});
    WriteRecords("CompetitionKind.bin", std::vector{Kind(1, 3)});
    WriteRecords("CompetitionRegulation.bin", std::vector{Regulation(12, 9, 1, 1), Regulation(11, 9)});
    WriteRecords("CompetitionEntry.bin", std::vector{Entry(9, 300, 2), Entry(9, 301, 1), Entry(10, 302, 1)});
    ASSERT_TRUE(LoadTables());
    Import().ImportCompetitions();
    ASSERT_EQ(data_->competitionCount, 2u);
    const CompetitionRecord& first = data_->competitions[0];
    const CompetitionRecord& second = data_->competitions[1];
    EXPECT_EQ(first.id, 11);
    EXPECT_EQ(first.nextId, 12);
    EXPECT_EQ(second.prevId, 11);
    ASSERT_EQ(first.teams.count, 2u);
    EXPECT_EQ(first.teams.keys[0].second, 301) << "entries by their list place";
    EXPECT_EQ(second.teams.count, 2u);
    EXPECT_EQ(std::memcmp(first.teams.keys, second.teams.keys, sizeof(first.teams.keys)), 0);
}

TEST_F(CompetitionImport, AlternativeTablesKindsAndBalls) {
    const struct {
        const char* what;
        bool kindRecord;   // the regulation's kind id has a kind record
        bool thirdSeries;  // Competition3.bin has the series too
        bool ballOf36;     // a condition pair of category 36 exists
        int32_t kind;
        int32_t seriesCode;
        uint16_t ball;
    } kCases[] = {
        {"all present", true, false, true, 1, 1, 6},
        {"the kind id has no record", false, false, true, 0, 1, 6},
        {"the later series record wins", true, true, true, 1, 5, 6},
        {"no ball of category 36: ball record 0", true, false, false, 1, 1, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        data_->Reset();
        import_.reset();
        DestroyMasterTableSet();
        WriteRecords("Competition.bin", std::vector{Series(9, 2)});
        WriteRecords("Competition3.bin", c.thirdSeries ? std::vector{Series(9, 4)} : std::vector<MasterSeriesRecord>{});
        WriteRecords("CompetitionKind.bin",
                     c.kindRecord ? std::vector{Kind(2, 0), Kind(1, 3)} : std::vector{Kind(2, 3)});
        WriteRecords("CompetitionRegulation.bin", std::vector{Regulation(17, 9, 1)});
        WriteRecords("Ball.bin", std::vector{Ball(6, 36), Ball(2, 36)});
        WriteRecords("BallCondition.bin",
                     std::vector<MasterBallConditionRecord>{{6, {}, static_cast<uint8_t>(c.ballOf36 ? 36 : 35), {}}});
        ASSERT_TRUE(LoadTables());
        Import().ImportBalls();
        Import().ImportCompetitions();
        ASSERT_EQ(data_->competitionCount, 1u);
        EXPECT_EQ(static_cast<int32_t>(data_->competitions[0].decisionRule), c.kind);
        EXPECT_EQ(data_->competitions[0].seriesCode, c.seriesCode);
        EXPECT_EQ(data_->competitions[0].competitionBallId, c.ball);
    }
}

TEST_F(CompetitionImport, ASeriesKeepsItsFirst48EntriesInSortKeyOrder) {
    std::vector<MasterEntryRecord> entries;
    for (uint32_t place = 50; place >= 1; --place) entries.push_back(Entry(9, 3000 + place, place));
    WriteRecords("Competition.bin", std::vector{Series(9)});
    WriteRecords("CompetitionRegulation.bin", std::vector{Regulation(17, 9)});
    WriteRecords("CompetitionEntry.bin", entries);
    ASSERT_TRUE(LoadTables());
    Import().ImportCompetitions();
    const CompetitionRecord& record = data_->competitions[0];
    ASSERT_EQ(record.teams.count, kCompetitionTeamCapacity);
    for (uint32_t i = 0; i < kCompetitionTeamCapacity; ++i) EXPECT_EQ(record.teams.keys[i].second, 3001 + i) << i;
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kSeriesEntryDropped), 2u);
}

TEST_F(CompetitionImport, BrokenLinksGetDefinedDefaults) {
    // 1205 has no main regulation 12; 5 is the first main competition and links to one before it; 6 names
    // series 40, which has no record.
    WriteRecords("Competition.bin", std::vector{Series(9, 6, 2, 1)});
    WriteRecords("CompetitionKind.bin", std::vector{Kind(1, 3, 3)});
    WriteRecords("CompetitionRegulation.bin",
                 std::vector{Regulation(1205, 9), Regulation(5, 9, 1, 3), Regulation(6, 40), Regulation(601, 9)});
    ASSERT_TRUE(LoadTables());
    Import().ImportCompetitions();
    ASSERT_EQ(data_->competitionCount, 4u);
    const CompetitionRecord& first = data_->competitions[0];
    EXPECT_EQ(first.id, 5);
    EXPECT_EQ(first.prevId, kNoId16);
    EXPECT_EQ(first.nextId, kNoId16);
    const CompetitionRecord& noSeries = data_->competitions[1];
    EXPECT_EQ(noSeries.id, 6);
    EXPECT_EQ(noSeries.seriesCode, 8) << "a zero series record";
    EXPECT_EQ(noSeries.teamType, 0);
    EXPECT_EQ(noSeries.seriesFlagInverse, 1);
    const CompetitionRecord& group = data_->competitions[2];
    EXPECT_EQ(group.id, 601);
    EXPECT_EQ(group.teamType, 0) << "its parent 6 has no series record either";
    const CompetitionRecord& orphan = data_->competitions[3];
    EXPECT_EQ(orphan.id, 1205);
    EXPECT_EQ(orphan.alternateId, 12);
    EXPECT_EQ(orphan.groupIndex, 5);
    EXPECT_EQ(orphan.decisionRule, 0u);
    EXPECT_EQ(orphan.teamType, 0);
    EXPECT_EQ(orphan.nextId, kNoId16);
    EXPECT_EQ(orphan.prevId, kNoId16);
    EXPECT_EQ(orphan.seriesCode, 3) << "its own series record is read";
    const MasterImportCounts& counts = Import().GetCounts();
    EXPECT_EQ(counts.Of(ImportIssue::kMissingParent), 1u);
    EXPECT_EQ(counts.Of(ImportIssue::kStageLinkOnFirst), 1u);
    EXPECT_EQ(counts.Of(ImportIssue::kMissingSeries), 1u);
}

TEST_F(CompetitionImport, At200RecordsTheRestIsLeftOut) {
    std::vector<MasterRegulationRecord> regulations;
    for (uint32_t id = 1; id <= 99; ++id) regulations.push_back(Regulation(id, 9));
    for (uint32_t id = 100; id < 202; ++id) regulations.push_back(Regulation(id, 9));  // 102 groups of 1
    WriteRecords("Competition.bin", std::vector{Series(9)});
    WriteRecords("CompetitionRegulation.bin", regulations);
    ASSERT_TRUE(LoadTables());
    Import().ImportCompetitions();
    EXPECT_EQ(data_->competitionCount, kCompetitionCapacity);
    EXPECT_EQ(data_->competitions[kCompetitionCapacity - 1].id, 200) << "the mains first, then the groups in id order";
    EXPECT_EQ(data_->FindCompetition(201), nullptr);
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kCompetitionDropped), 1u);
}

// ---- region lists and entry positions ----

using RegionImport = ImportFixture;

TEST_F(RegionImport, TeamsJoinTheListOfTheirKindOrOfTheirCountry) {
    const struct {
        const char* what;
        MasterTeamRecord team;
        std::vector<uint32_t> lists;  // of codes 0-54
    } kCases[] = {
        {"kind 1", Team(11, 1), {5}},
        {"kind 2", Team(12, 2), {48}},
        {"kind 3", Team(13, 3), {49}},
        {"kind 4", Team(14, 4), {50}},
        {"kind 5", Team(15, 5), {51}},
        {"kind 6", Team(16, 6), {52}},
        {"kind 7", Team(17, 7), {54}},
        {"kind 9", Team(19, 9), {53}},
        {"national, confederation 7", Team(20, 1u << 13, 107), {4}},
        {"national, confederation 2", Team(21, 1u << 13, 102), {0}},
        {"national, confederation 5", Team(22, 1u << 13, 105), {1}},
        {"national, confederation 6", Team(23, 1u << 13, 106), {2}},
        {"national, confederation 4", Team(24, 1u << 13, 104), {3}},
        {"national, confederation 3", Team(25, 1u << 13, 103), {4}},
        {"national 58 has no list", Team(58, 1u << 13, 107), {}},
        {"national of kind 1: the kind decides", Team(26, 1u | (1u << 13), 107), {5}},
        {"club of kind 0, confederation 5", Team(27, 0, 105), {54}},
        {"club of kind 8, confederation 5", Team(28, 8, 105), {54}},
        {"club of kind 0, confederation 2", Team(29, 0, 102), {}},
        {"an unknown country reads country 260", Team(30, 1u << 13, 999 & 0x1FF), {1}},
    };
    std::vector<MasterTeamRecord> teams;
    for (const auto& c : kCases) teams.push_back(c.team);
    WriteRecords("Team.bin", teams);
    WriteRecords("Country.bin", std::vector{Country(102, 2), Country(103, 3), Country(104, 4), Country(105, 5),
                                            Country(106, 6), Country(107, 7), Country(260, 5)});
    ASSERT_TRUE(LoadTables());
    Import().ImportRegionEntries();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> found;
        for (uint32_t list = 0; list < 55; ++list) {
            for (uint16_t id : List(*data_, list)) {
                if (id == c.team.teamId) found.push_back(list);
            }
        }
        EXPECT_EQ(found, c.lists);
    }
    // The unions: each id once, ascending.
    const std::vector<uint16_t> confederations = {20, 21, 22, 23, 24, 25, 30};
    EXPECT_EQ(List(*data_, 57), confederations);
    EXPECT_EQ(List(*data_, 56), (std::vector<uint16_t>{11, 26}));
    std::vector<uint16_t> all = confederations;
    all.insert(all.end(), {11, 26});
    std::sort(all.begin(), all.end());
    EXPECT_EQ(List(*data_, 59), all);
}

TEST_F(RegionImport, SeriesEntriesFillTheirListsUnionsHoldEachTeamOnceAndFixedPlacesAreSorted) {
    WriteRecords("Team.bin", std::vector<MasterTeamRecord>{});
    WriteRecords("CompetitionEntry.bin",
                 std::vector{Entry(9, 40, 1, 2, 9, 1), Entry(12, 40, 1), Entry(12, 41, 2, 3, 2, 0),
                             Entry(1, 42, 1, 1, 5, 1), Entry(9, 43, 2)});
    WriteRecords("CompetitionEntry3.bin", std::vector{Entry(9, 44, 3)});
    ASSERT_TRUE(LoadTables());
    Import().ImportRegionEntries();
    EXPECT_EQ(List(*data_, 7), (std::vector<uint16_t>{40, 43, 0x3000 | 44}));
    EXPECT_EQ(List(*data_, 8), (std::vector<uint16_t>{40, 41}));
    EXPECT_EQ(List(*data_, 58), (std::vector<uint16_t>{40, 41, 43, 0x3000 | 44})) << "40 once; series 1 has no list";
    ASSERT_EQ(data_->entryPositionCount, 2u) << "series 1 gives no fixed place";
    EXPECT_EQ(data_->entryPositions[0].competitionId, 199) << "group number 0: main id x 100 - 1";
    EXPECT_EQ(data_->entryPositions[0].position, 3);
    EXPECT_EQ(data_->entryPositions[1].competitionId, 900);
    EXPECT_EQ(data_->entryPositions[1].position, 2);
    EXPECT_EQ(data_->entryPositions[1].team, (TeamKey{0, 40}));
}

TEST_F(RegionImport, At700EntryPositionsAnd850ListIdsTheRestIsLeftOut) {
    std::vector<MasterEntryRecord> entries;
    for (uint32_t i = 0; i < 860; ++i)
        entries.push_back(Entry(9, 100 + i, (i % 250) + 1, i < 701 ? 1 : 0, 3, (i % 8) + 1));
    WriteRecords("CompetitionEntry.bin", entries);
    ASSERT_TRUE(LoadTables());
    Import().ImportRegionEntries();
    EXPECT_EQ(data_->entryPositionCount, kEntryPositionCapacity);
    for (uint32_t i = 1; i < kEntryPositionCapacity; ++i) {
        EXPECT_LE(data_->entryPositions[i - 1].competitionId, data_->entryPositions[i].competitionId) << i;
    }
    EXPECT_EQ(data_->entryIndex.GetEntryCount(7), kEntryListCapacity) << "the count of a clamped list is stored";
    EXPECT_EQ(data_->entryIndex.GetEntryCount(58), kEntryListCapacity);
    EXPECT_NE(data_->entryIndex.GetEntry(7, kEntryListCapacity - 1), kNoEntry);
    const MasterImportCounts& counts = Import().GetCounts();
    EXPECT_EQ(counts.Of(ImportIssue::kEntryPositionDropped), 1u);
    EXPECT_EQ(counts.Of(ImportIssue::kRegionListClamped), 3u) << "lists 7, 58 and 59";
}

// ---- teams ----

using TeamImport = ImportFixture;

TEST_F(TeamImport, FlagsCountryIdsNamesAndShortNamesByLanguage) {
    auto national = Team(20, (1u << 13), 700, "Nation");
    Put(national.shortNameSpecial, "NAT");
    Put(national.shortNameJpn, "JPN");
    Put(national.nameJpn, "Nation JP");
    auto club = Team(21, (2u << 7) | (2u << 9) | (1u << 11) | (1u << 12) | (1u << 15), 101, "Club");
    Put(club.shortNameSpecial, "SPC");
    auto plain = Team(22, (1u << 7) | (3u << 9), 101, "Plain");
    Put(plain.shortNameJpn, "PJP");
    const struct {
        int32_t language;
        const char* nationalName;
        const char* nationalShort;
        const char* plainShort;
    } kCases[] = {
        {0, "Nation", "NAT", "DEF"},
        {5, "Nation JP", "NAT", "PJP"},
        {9, "Nation", "NAT", "DEF"},
    };
    WriteRecords("Team.bin", std::vector{national, club, plain});
    WriteRecords("Coach.bin", std::vector{Coach(21, 9)});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.language);
        data_->Reset();
        import_.reset();
        DestroyMasterTableSet();
        sys::SetTextLanguage(c.language, true);
        ASSERT_TRUE(LoadTables());
        Import().ImportTeams();
        const TeamRecord* n = data_->FindTeam(0x00140000);
        const TeamRecord* s = data_->FindTeam(0x00150000);
        const TeamRecord* p = data_->FindTeam(0x00160000);
        ASSERT_TRUE(n != nullptr && s != nullptr && p != nullptr);
        EXPECT_STREQ(n->GetName(), c.nationalName);
        EXPECT_STREQ(n->GetShortName(), c.nationalShort);
        EXPECT_STREQ(s->GetShortName(), "SPC");
        EXPECT_STREQ(p->GetShortName(), c.plainShort);
        EXPECT_EQ(n->GetTeamKind(), 1u);
        EXPECT_EQ(n->GetTeamFlags(), 1u << kTeamTypeShift) << "no flag 1 for a national team";
        EXPECT_EQ(n->GetTeamValue9(), 1u) << "country 700 is stored as 1";
        EXPECT_EQ(s->GetTeamFlags(),
                  (1u << kTeamFlag8Bit) | (1u << kTeamFlag9Bit) | (1u << kTeamFlag10Bit) | (1u << kTeamFlag11Bit))
            << "bit 15: no flag 1";
        EXPECT_EQ(p->GetTeamFlags(), 1u << kTeamFlag1Bit) << "values other than 2 set no flag";
    }
}

TEST_F(TeamImport, CoachValuesOfZeroBecomeOneOnlyInTheSettings) {
    auto coach = Coach(1, 0);
    SetMasterBits(coach.words, kCoachSetting2, 40);
    SetMasterBits(coach.words, kCoachPlan3, 0);
    SetMasterBits(coach.words, kCoachPlan9, 17);
    WriteRecords("Team.bin", std::vector{Team(1), Team(2)});
    WriteRecords("Coach.bin", std::vector{coach});
    ASSERT_TRUE(LoadTables());
    Import().ImportTeams();
    for (uint32_t id : {1u, 2u}) {
        const TeamRecord* team = data_->FindTeam(TeamKey{0, static_cast<uint16_t>(id)}.ToWord());
        SCOPED_TRACE(id);
        EXPECT_EQ(team->GetCoachSetting(1), 1);
        EXPECT_EQ(team->GetCoachSetting(2), 40);
        EXPECT_EQ(team->GetCoachSetting(7), 0) << "values 7 and 9 are not written";
        EXPECT_EQ(team->GetPlanValue(1, 3), 0);
        EXPECT_EQ(team->GetPlanValue(2, 9), 17);
    }
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kMissingCoach), 0u);
}

TEST_F(TeamImport, WithoutAnyCoachEveryTeamGetsDefinedValues) {
    WriteRecords("Team.bin", std::vector{Team(1), Team(2)});
    ASSERT_TRUE(LoadTables());
    Import().ImportTeams();
    for (uint32_t value = 1; value <= kCoachSettingCount; ++value) {
        if (value == 7 || value == 9) continue;
        EXPECT_EQ(data_->teams[1].GetCoachSetting(value), 1) << value;
    }
    EXPECT_EQ(data_->teams[1].GetPlanValue(0, 4), 0);
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kMissingCoach), 2u);
}

TEST_F(TeamImport, AssignmentsBeyond32StillSetRolesAndTheRepairFollowsTheKind) {
    std::vector<MasterAssignmentRecord> assignments;
    for (uint32_t order = 0; order < 36; ++order) {
        uint32_t roles = 0;
        if (order == 33) roles = 1u << kAssignmentCaptainBit;
        if (order == 34) roles = (1u << kAssignmentPenaltyBit) | (1u << kAssignmentLeftCornerBit);
        assignments.push_back(Assignment(1, 1000 + order, order, order < 11 ? 0 : 7, roles));
    }
    assignments.push_back(Assignment(8, 2000, 0, 0));
    assignments.push_back(Assignment(8, 2001, 1, 0));  // an empty outfield slot that kind 8 leaves alone
    assignments.push_back(Assignment(2, 9, 0));        // a team the master data lacks
    WriteRecords("Team.bin", std::vector{Team(1), Team(8, 8)});
    WriteRecords("Coach.bin", std::vector{Coach(1, 5)});
    WriteRecords("PlayerAssignment.bin", assignments);
    ASSERT_TRUE(LoadTables());
    Import().ImportTeams();
    const TeamRecord& team = data_->teams[0];
    ASSERT_EQ(team.GetMemberCount(), kTeamMemberCapacity);
    EXPECT_EQ(team.GetMember(31).id, 1031u);
    EXPECT_EQ(team.GetCaptainSlot(), 33);
    EXPECT_EQ(team.GetSetPieceSlot(5), 34);
    EXPECT_EQ(team.GetSetPieceSlot(3), 34);
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kMemberNotRegistered), 4u);
    // The empty outfield slots of team 1 are repaired (a defence, a midfield and an attack line at least).
    for (uint32_t slot = 1; slot < kFormationSlotCount; ++slot) EXPECT_NE(team.GetFormationSlot(0, slot), 0u) << slot;
    EXPECT_EQ(data_->teams[1].GetFormationSlot(0, 1), 0u) << "kind 8 is not repaired";
}

TEST_F(TeamImport, At851TeamsTheRestIsLeftOutAndTheReserveKeepsItsRecords) {
    std::vector<MasterTeamRecord> teams;
    for (uint32_t id = 1; id <= kTeamReserveFirst + 1; ++id) teams.push_back(Team(id));
    WriteRecords("Team.bin", teams);
    WriteRecords("Team5.bin", std::vector{Team(5)});  // never read
    WriteRecords("Coach.bin", std::vector{Coach(1, 5)});
    ASSERT_TRUE(LoadTables());
    data_->teams[kTeamReserveFirst].SetKey({0, 0x0FFF});
    Import().ImportTeams();
    EXPECT_EQ(data_->teamCount, kTeamReserveFirst);
    EXPECT_EQ(data_->teams[kTeamReserveFirst - 1].GetTeamId(), kTeamReserveFirst);
    EXPECT_EQ(data_->teams[kTeamReserveFirst].GetTeamId(), 0x0FFF);
    EXPECT_EQ(data_->FindTeam(TeamKey{0, 0x5005}.ToWord()), nullptr);
    EXPECT_EQ(Import().GetCounts().Of(ImportIssue::kTeamDropped), 1u);
}

// ---- balls, boots, stadiums ----

using EquipmentImport = ImportFixture;

struct PackCase {
    const char* what;
    int32_t regionCode;
    bool regional;
    uint32_t ballPack;      // general version of ball 1
    uint32_t ballRegional;  // regional version of ball 1
};

TEST_F(EquipmentImport, PackVersionsByRegion) {
    const PackCase kCases[] = {
        {"default region: the regional versions stay 9999", 0, false, 100, 9999},
        {"region 2: version 100 reads 0", 2, false, 0, 0},
        {"region 3", 3, false, 100, 9999},
    };
    WriteRecords("Ball.bin", std::vector{Ball(1, 36), Ball(2, 36)});
    WriteRecords("InstallVersionBallDP.bin", std::vector<MasterInstallVersionRecord>{{1, 100}, {3, 5}});
    WriteRecords("InstallVersionBallDlcJp.bin", std::vector<MasterInstallVersionRecord>{{1, 100}});
    for (const PackCase& c : kCases) {
        SCOPED_TRACE(c.what);
        data_->Reset();
        import_.reset();
        DestroyMasterTableSet();
        ASSERT_TRUE(LoadTables());
        MasterImportSettings settings;
        settings.regionCode = c.regionCode;
        Import(settings).ImportBalls();
        EXPECT_EQ(Field(data_->balls[0], 2), c.ballPack);
        EXPECT_EQ(Field(data_->balls[0], 3), c.ballRegional);
        EXPECT_EQ(Field(data_->balls[1], 2), 9999u) << "ball 2 is in no pack";
    }
}

TEST_F(EquipmentImport, RegionalBallsJoinAndAloneMakeTheOrder) {
    WriteRecords("Ball.bin", std::vector{Ball(1, 30), Ball(2, 10)});
    WriteRecords("Ball3.bin", std::vector{Ball(2, 20, "Regional Two"), Ball(7, 5)});
    WriteRecords("BallCondition.bin", std::vector<MasterBallConditionRecord>{{1, {}, 36, {}}});
    WriteRecords("BallCondition3.bin", std::vector<MasterBallConditionRecord>{{7, {}, 36, {}}, {2, {}, 36, {}}});
    ASSERT_TRUE(LoadTables());
    MasterImportSettings settings;
    settings.regionCode = 2;
    settings.regionalContent = true;
    std::fill(std::begin(data_->presetBallIds), std::end(data_->presetBallIds), uint16_t{44});
    Import(settings).ImportBalls();
    ASSERT_EQ(data_->ballCount, 3u);
    EXPECT_EQ(data_->balls[2].id, 7);
    EXPECT_STRNE(data_->balls[1].name, "Regional Two") << "a ball of both tables keeps Ball.bin's record";
    ASSERT_EQ(data_->ballOrderCount, 2u);
    EXPECT_EQ(data_->ballOrder[0], 7);
    EXPECT_EQ(data_->ballOrder[1], 2);
    EXPECT_EQ(data_->ballKinds.count, 2u) << "the regional condition table alone";
    EXPECT_EQ(data_->presetBallIds[5], 7);
}

TEST_F(EquipmentImport, WithoutACategory36BallThePresetsKeepTheirValues) {
    WriteRecords("Ball.bin", std::vector{Ball(1, 36)});
    WriteRecords("BallCondition.bin", std::vector<MasterBallConditionRecord>{{1, {}, 33, {}}});
    ASSERT_TRUE(LoadTables());
    std::fill(std::begin(data_->presetBallIds), std::end(data_->presetBallIds), uint16_t{44});
    Import().ImportBalls();
    for (uint16_t preset : data_->presetBallIds) EXPECT_EQ(preset, 44);
}

TEST_F(EquipmentImport, StadiumOrdersByMarketAndTheLeftOutStadium32) {
    const struct {
        const char* what;
        int32_t regionCode;
        bool regional;
        bool dlc;
        std::vector<uint16_t> order;
    } kCases[] = {
        {"default market 0", 0, false, false, {8, 5}},
        {"region 1 takes market 1, skipping a stadium that does not exist", 1, false, false, {5, 8}},
        {"region 3 takes market 2", 3, false, false, {8}},
        {"region 2 takes market 3 without 32", 2, false, false, {5}},
        {"region 2 with the data pack keeps 32", 2, false, true, {32, 5}},
        {"the regional table keeps 32", 2, true, false, {32, 8}},
    };
    WriteRecords("Stadium.bin", std::vector{Stadium(5), Stadium(8), Stadium(32)});
    WriteRecords("StadiumOrder.bin",
                 std::vector{Order(5, 9, 0), Order(8, 2, 0), Order(32, 1, 0), Order(30, 1, 1), Order(5, 2, 1),
                             Order(8, 3, 1), Order(8, 1, 2), Order(32, 1, 3), Order(5, 2, 3)});
    WriteRecords("StadiumOrder3.bin", std::vector{Order(32, 1, 3), Order(8, 2, 3), Order(5, 3, 0)});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        data_->Reset();
        import_.reset();
        DestroyMasterTableSet();
        ASSERT_TRUE(LoadTables());
        MasterImportSettings settings;
        settings.regionCode = c.regionCode;
        settings.regionalContent = c.regional;
        settings.dataPackDlcEnabled = c.dlc;
        Import(settings).ImportStadiums();
        ASSERT_EQ(data_->stadiumOrderCount, c.order.size());
        for (uint32_t n = 0; n < c.order.size(); ++n) {
            EXPECT_EQ(data_->stadiumOrder[n], c.order[n]) << n;
            EXPECT_EQ(data_->stadiumOrderList.entries[n], c.order[n] | (n << 10)) << "place n, no gap";
        }
    }
}

TEST_F(EquipmentImport, StadiumNamesByLanguageAndTheRegionalStadiums) {
    sys::SetTextLanguage(5, true);
    WriteRecords("Stadium.bin", std::vector{Stadium(9, "Nine", "Kyu"), Stadium(3, "Three", "")});
    WriteRecords("Stadium3.bin", std::vector{Stadium(9, "Other Nine", "Hoka"), Stadium(4, "Four", "Yon")});
    ASSERT_TRUE(LoadTables());
    MasterImportSettings settings;
    settings.regionCode = 2;
    settings.regionalContent = true;
    Import(settings).ImportStadiums();
    ASSERT_EQ(data_->stadiumCount, 3u);
    EXPECT_EQ(data_->stadiums[0].id, 3);
    EXPECT_STREQ(data_->stadiums[0].name, "") << "the language's column, with no fallback";
    EXPECT_STREQ(data_->stadiums[1].name, "Yon");
    EXPECT_STREQ(data_->stadiums[2].name, "Kyu");
}

TEST_F(EquipmentImport, BeyondTheirRoomBallsBootsAndStadiumsAreLeftOut) {
    std::vector<MasterBallRecord> balls;
    for (uint32_t id = 0; id <= kBallCapacity; ++id) balls.push_back(Ball(id, id % 3));
    std::vector<MasterBootsRecord> boots;
    for (uint32_t id = 0; id <= kBootsCapacity; ++id) {
        auto record = Blank<MasterBootsRecord>();
        record.bootsId = static_cast<uint16_t>(id);
        boots.push_back(record);
    }
    std::vector<MasterStadiumRecord> stadiums;
    for (uint32_t id = 0; id <= kStadiumCapacity; ++id) stadiums.push_back(Stadium(id));
    WriteRecords("Ball.bin", balls);
    WriteRecords("Boots.bin", boots);
    WriteRecords("Stadium.bin", stadiums);
    ASSERT_TRUE(LoadTables());
    Import().ImportBalls();
    Import().ImportBoots();
    Import().ImportStadiums();
    EXPECT_EQ(data_->ballCount, kBallCapacity);
    EXPECT_EQ(data_->ballOrderCount, kBallCapacity);
    EXPECT_EQ(data_->bootsCount, kBootsCapacity);
    EXPECT_EQ(data_->bootsOrderCount, kBootsCapacity);
    EXPECT_EQ(data_->stadiumCount, kStadiumCapacity);
    const MasterImportCounts& counts = Import().GetCounts();
    for (ImportIssue issue : {ImportIssue::kBallDropped, ImportIssue::kBallOrderDropped, ImportIssue::kBootsDropped,
                              ImportIssue::kBootsOrderDropped, ImportIssue::kStadiumDropped}) {
        EXPECT_EQ(counts.Of(issue), 1u) << static_cast<uint32_t>(issue);
    }
    EXPECT_EQ(counts.Total(), 5u);
}

// ---- the largest database the tool writes ----

using FullSizeImport = ImportFixture;

TEST_F(FullSizeImport, TheLargestDatabaseTheToolWritesImportsWhole) {
    WriteSources(gamedb::FullSizeSources());
    ASSERT_TRUE(LoadTables());
    Import().RunFull();
    EXPECT_EQ(Import().GetCounts().Total(), 0u);
    EXPECT_EQ(data_->playerCount, kMaxSortedPlayers);
    EXPECT_EQ(data_->teamCount, kTeamReserveFirst);
    EXPECT_EQ(data_->competitionCount, kCompetitionCapacity);
    EXPECT_EQ(data_->countryCount, kCountryCapacity);
    EXPECT_EQ(data_->entryIndex.GetEntryCount(58), kEntryListCapacity);
    for (uint32_t i = 1; i < kCompetitionCapacity; ++i)
        EXPECT_LT(data_->competitions[i - 1].id, data_->competitions[i].id) << i;
    // Every team's squad is registered and linked.
    for (uint32_t t = 0; t < data_->teamCount; ++t) {
        const TeamRecord& team = data_->teams[t];
        ASSERT_GE(team.GetMemberCount(), 29u) << t;
        const PlayerKey last = team.GetMember(team.GetMemberCount() - 1);
        ASSERT_EQ(data_->FindPlayer(last.first, last.id)->GetTeamKey(0), team.GetKeyWord()) << t;
    }
}

}  // namespace
}  // namespace tmpdb
