// The master database writer: the 99 master table files built from the sources in data/gamedb.
//
// CSV sources are tables with a header line naming their columns; fields are separated by commas (no quoting, so
// a field holds no comma), surrounding spaces are dropped, and blank lines and lines starting with '#' are
// skipped. A column "variant" (default 0) picks the numbered copy of the family a row goes to ("Team3.bin" for
// variant 3; the families of two files have variants 0 and 3). Lists inside a field are separated by '|'.
// Numbers are decimal. Columns marked optional may be left out of the header or left empty.
//
//   teams.csv          variant (0-4), id (1-4095), name (<= 69 bytes), short_name (<= 3), stadium (0-255),
//                      country (0-511), national (0/1); optional: name_jpn, kind (0-15), style (0-7), sort (the
//                      region-list order word, default the id), and for a generated squad tier (1-3), seed,
//                      formation (template 0-10, default 0) and squad (11-32 players, default 23); a national
//                      team without a tier may instead have callup "clubs" (with formation, squad and seed)
//   players.csv        variant, id (master player id, 28 bits), name (<= 45 bytes), short_name (<= 15),
//                      name_jpn (optional), position (0-12), height (132-220), weight (30-129), age (15-63),
//                      foot ("left"/"right"), aptitudes ("position:value" pairs, value 0-2), the abilities named in
//                      kPlayerAbilityColumns (40-99 each), and optional weak_foot_accuracy, form (0-7),
//                      resistance (0-2), nationality (0-511)
//   assignments.csv    variant, team, player, shirt (0-255), order (0-63), position (0-12), x, y (0-255),
//                      roles (optional: captain, penalty, free_kick_short, free_kick_long, corner_left,
//                      corner_right)
//   coaches.csv        variant, team, then the coach values setting1-setting4 (0-127), setting5, setting6,
//                      setting8, setting10 (0-7), plan1 (0-15, for all three plans), plan2-plan9 (0-31)
//   countries.csv      variant, id (0-511), name (<= 69 bytes), alt_id (0-511), class (0-7, the crowd);
//                      optional: name_jpn, confederation (0-255), climate (0-7), value (0-1023), side_value
//                      (0-65535), side_byte (0-255)
//   stadiums.csv       variant (0/3), id, name (<= 120 bytes), capacity (0-999999), code (0-511), kind (0-7),
//                      flag (0/1), name_jpn (optional)
//   stadium_orders.csv variant (0/3), stadium (0-63), place (0-127), market (0-7)
//   stadium_confederations.csv  variant (0/3), stadium (0-63), confederation (0-255), place (0-127)
//   balls.csv          variant (0/3), id, name (<= 135 bytes), category (0-63)
//   ball_conditions.csv variant (0/3), ball, category (0-255)
//   boots.csv          id, name (<= 96 bytes), value (0-127)
//   pack_versions.csv  item (ball, boots, stadium), pack (as, eu, jp, us, dp), id, version (0-16383)
//   derbies.csv        variant, id (0-1023), team_a, team_b (0-65535), level (0-15), name (optional, <= 63)
//   player_lists.csv   variant, list ("special" or "delete"), player, type (0-255; special rows only)
//   competitions.json  {"series": [...], "kinds": [...], "regulations": [...], "entries": [...]}; see
//                      data/gamedb/README.md for the members of each object
//
// A generated squad (a team row with a tier) gives the team `squad` players with ids team id x 100 + 1 ...,
// named "Player <id>" ("Senshu <id>" in the jpn column), of the team's country, on the positions of its
// formation template and a spread of substitutes, with abilities drawn from its tier and seed; their
// assignments (shirt numbers by order, captain and the six set-piece takers) and a coach. A called-up squad
// registers `squad` generated club players of the national team's country and variant instead, one per member
// order on its template position (else of its line, else any), stronger tiers and club starters first; their
// clubs keep them.
//
// The writer refuses a database the import would cut or complete with defaults: more records than the game data
// holds (players, teams, competitions, entry positions, region lists, entries of a series, members of a team,
// countries, derbies, balls, boots, stadiums, stadium orders and placements, ball conditions, list ids), team
// rows of variant 5 (never read), a player id given twice in one variant, a regulation without its series, a
// stage without its main regulation and a stage link on the first main competition.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gamedb {

// A parsed CSV source: its column names and its rows (each with its line number, for messages).
struct CsvTable {
    std::vector<std::string> columns;
    struct Row {
        int line;
        std::vector<std::string> fields;
    };
    std::vector<Row> rows;

    // The column's index, or -1.
    int Find(const std::string& column) const;
};

// Parses CSV text; false with a message naming the line when a row has another number of fields than the header
// or there is no header.
bool ParseCsv(const std::string& text, CsvTable* out, std::string* error);

// The source files by name ("teams.csv" -> its text); a missing file is an empty source.
using SourceSet = std::map<std::string, std::string>;
// The names of the files a source folder may hold.
extern const char* const kSourceFileNames[];
extern const size_t kSourceFileCount;

// The 99 master tables, by table index.
struct MasterDatabase {
    std::vector<uint8_t> tables[99];
};

// Builds every table from the sources; false with a message naming the source, line and column of a bad value
// (or the limit a count breaks).
bool BuildDatabase(const SourceSet& sources, MasterDatabase* out, std::string* error);

// One table of BuildDatabase's result; false for a file that is not one of the 99 tables.
bool BuildTable(const std::string& fileName, const SourceSet& sources, std::vector<uint8_t>* out, std::string* error);

// True when fileName is one of the 99 tables.
bool IsMasterTable(const std::string& fileName);

// The sources of a database as large as the game data holds: 25,000 generated players in 851 teams, 400
// countries and 200 competitions (99 main ones with their 101 groups). For the import's benchmark and tests.
SourceSet FullSizeSources();

}  // namespace gamedb
