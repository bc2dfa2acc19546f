// Layouts of the master records that the importer reads and our data tool writes (one definition for both).
// All records are little-endian; "word n" is the uint32 at byte 4n; bits count from 0 (lowest). Bytes no
// reader uses are written as zero.
//
// Player (184 bytes, Player*.bin):
//     0  uint32    master player id (bits 0-27 used; bit 18 goes into the work record's origin word)
//     4  uint16    low half of word 1; its low 9 bits become the work record's value at byte 52
//     6-43         packed fields (kMasterPlayerFields)
//    44  char[46]  name used with the language "jpn"
//    90  char[16]  short name
//   136  char[46]  name used with every other language
// Team (1,332 bytes, Team*.bin): 6 uint16 master team id; 8 uint8 home stadium id; 10 uint16 country id;
//   12 uint32 flags; 70-byte name columns by language (kMasterTeamNameColumns, default at 226); 4-byte short
//   name columns at 750 (default), 436 (language "jpn") and 760 (special teams).
// Coach (16 bytes, Coach*.bin): 0 uint16 master team id of the coached team; settings in words 0-3
//   (kCoach... fields).
// Player assignment (16 bytes, PlayerAssignment*.bin): 4 uint32 master player id (28 bits); 8 uint16 master team
//   id; 10 uint8 formation x; 11 uint8 shirt number; word 3: bits 0-7 formation y, 8-13 order in the team,
//   14-17 position of the formation slot, 18 short free kick, 19 penalty, 20 left corner, 21 long free kick,
//   22 captain, 23 right corner.
// Country (1,284 bytes, Country*.bin): word 0 bits 0-2; word 1 bits 0-9, 10-18 country id, 19-27 alternative
//   country id, 28-30 class; byte 8 bits 0-2; 70-byte name columns (default at 292); 712 uint16; 714 uint8.
// Stadium (272 bytes, Stadium*.bin): word 0 bits 0-19 capacity, 20-27 kind byte, 28 flag; 4 uint16 code (9 bits
//   used); 6 uint16 stadium id; 8 char[121] name for "jpn"; 129 char[121] name for every other language.
// Ball (140 bytes, Ball*.bin): 0 uint16 ball id; 2 uint8 category; 4 char[136] name.
// Boots (248 bytes, Boots*.bin): 0 uint16 boots id; 2 uint8 value; 148 char[97] name.
// Ball condition (8 bytes, BallCondition*.bin): 0 uint16 ball id; 4 uint8 condition category.
// Install version (4 bytes, InstallVersion*.bin): 0 uint16 item id; 2 uint16, bits 0-13 the pack version.
// Stadium order (8 bytes, StadiumOrder*.bin): 2 uint16 stadium id; 4 uint8, bits 0-6 place; word 1 bits 7-9
//   market.
// Stadium order in confederation (8 bytes): 0 uint16 stadium id; 4 uint8 confederation; 5 uint8, bits 0-6 place.
// Competition (series, 40 bytes, Competition*.bin): 0 uint8 series value; word 0 bits 15-21 series key, bits
//   22-23 entrant ordering; byte 3 bit 0 (word 0 bit 24) the series flag.
// Competition kind (88 bytes, CompetitionKind*.bin): 0 uint8 kind id; word 0 bits 8-10 the format of the
//   sub-competitions, bits 11-13 the format of a main competition.
// Competition regulation (148 bytes, CompetitionRegulation*.bin): 0 uint8 qualifying places; 4 uint16
//   competition id; word 1 bits 16-22 series key, 23-28 rule G, 29-31 rule L; word 2 bits 0-5 rule A, 6-11
//   rule B, 12-16 group count, 17-20 kind id, 21-24 card rule, 25-27 stage link, 28-29 leg mode, 30-31 rule J;
//   word 3 bits 0-1 rule M, 2 stats skip, 3 rule I, 4 rule H, 5 rule E, 6 rule D, 7 rule C, 8 third-place
//   match, 9 rule F (kRegulation... fields).
// Competition entry (12 bytes, CompetitionEntry*.bin): 0 uint16 main competition id of a fixed place; 4 uint16
//   master team id; 6 uint8 fixed place (1-based, 0 none); 7 uint8 place in the series list (1-based); word 2
//   bits 0-6 series key, bits 7-11 group number of the fixed place (1-based).
// Derby (204 bytes, Derby*.bin): 0 uint16 team id A; 2 uint16 team id B; 4 uint16, bits 0-9 derby id, bits
//   10-13 level; 6 char[64] name (not read by the import).
// Special player assignment (8 bytes): 0 uint32 master player id; 4 uint8 type; 5-7 zero.
// Player delete list (4 bytes): 0 uint32 master player id.
// The player record's bytes 106-107 hold the player's nationality (a country id), which no conversion reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tmpdb {

// A bit range of a record's words.
struct MasterBits {
    uint8_t word;
    uint8_t shift;
    uint8_t width;  // 1-31
};

inline uint32_t GetMasterBits(const uint32_t* words, MasterBits bits) {
    return (words[bits.word] >> bits.shift) & ((1u << bits.width) - 1u);
}
inline void SetMasterBits(uint32_t* words, MasterBits bits, uint32_t value) {
    const uint32_t mask = ((1u << bits.width) - 1u) << bits.shift;
    words[bits.word] = (words[bits.word] & ~mask) | ((value << bits.shift) & mask);
}

// ---- player ----

inline constexpr size_t kMasterNameBytes = 46;       // 45 characters and the terminator
inline constexpr size_t kMasterShortNameBytes = 16;  // 15 characters and the terminator
inline constexpr size_t kMasterNameMaxChars = 45;
inline constexpr size_t kMasterShortNameMaxChars = 15;
inline constexpr uint32_t kMasterPlayerIdMask = 0x0FFFFFFF;
inline constexpr uint32_t kMasterPlayerValueMask = 0x1FF;

struct MasterPlayerRecord {
    uint32_t words[11];
    char nameJpn[kMasterNameBytes];
    char shortName[kMasterShortNameBytes];
    uint8_t unread106[30];  // bytes 106-107: the nationality (GetNationality)
    char name[kMasterNameBytes];
    uint8_t unread182[2];

    uint32_t GetId() const { return words[0]; }
    uint16_t GetValue() const { return static_cast<uint16_t>(words[1]); }
    // The country id at bytes 106-107, which the conversion leaves to the modes that read it.
    uint16_t GetNationality() const { return static_cast<uint16_t>(unread106[0] | (unread106[1] << 8)); }
    void SetNationality(uint16_t country) {
        unread106[0] = static_cast<uint8_t>(country);
        unread106[1] = static_cast<uint8_t>(country >> 8);
    }
};
static_assert(sizeof(MasterPlayerRecord) == 184);
static_assert(offsetof(MasterPlayerRecord, nameJpn) == 44);
static_assert(offsetof(MasterPlayerRecord, shortName) == 90);
static_assert(offsetof(MasterPlayerRecord, name) == 136 && offsetof(MasterPlayerRecord, unread106) == 106);

// One packed field of the master player record and the work field it converts into. A reader of kind 0 returns
// the stored bits plus addend; kind 1 minimum, kind 2 maximum, any other kind typical. The values are not cut to
// the work field's width: the conversion stores them through the work record's packed-field setter, which is.
struct MasterPlayerField {
    MasterBits source;
    uint8_t workField;
    uint8_t addend;
    uint16_t minimum;
    uint16_t maximum;
    uint16_t typical;
};

inline constexpr uint32_t kMasterPlayerFieldCount = 83;  // work fields 0-82, one row each
extern const MasterPlayerField kMasterPlayerFields[kMasterPlayerFieldCount];

// Reads a master player field by kind (see MasterPlayerField).
uint32_t ReadMasterPlayerField(const MasterPlayerRecord& record, const MasterPlayerField& field, uint32_t kind);
// The row that converts into workField, or null.
const MasterPlayerField* FindMasterPlayerField(uint32_t workField);

// ---- team ----

inline constexpr size_t kMasterTeamNameBytes = 70;
inline constexpr size_t kMasterTeamNameMaxChars = 69;
inline constexpr size_t kMasterTeamShortNameBytes = 4;
inline constexpr uint32_t kMasterTeamIdLimit = 4096;  // team ids are 12 bits: the variant takes bits 12-15

struct MasterTeamRecord {
    uint32_t sortKey;  // word 0: the order of the region team lists
    uint8_t unread4[2];
    uint16_t teamId;
    uint8_t homeStadiumId;
    uint8_t unread9;
    uint16_t countryId;
    uint32_t flags;
    char nameJpn[70];
    char nameMex[70];
    char nameGre[70];
    char nameDefault[70];
    char nameKor[70];
    char nameSpa[70];
    char shortNameJpn[4];
    uint8_t unread440[6];
    char nameFra[70];
    char nameTur[70];
    char namePor[70];
    uint8_t unread656[24];
    char nameGer[70];
    char shortNameDefault[4];
    uint8_t unread754[6];
    char shortNameSpecial[4];
    uint8_t unread764[6];
    char nameBra[70];
    char nameNld[70];
    char nameChi[70];
    char nameSwe[70];
    char nameIta[70];
    char nameRus[70];
    char nameAra[70];
    char nameUse[70];
    uint8_t unread1330[2];
};
static_assert(sizeof(MasterTeamRecord) == 1332);
static_assert(offsetof(MasterTeamRecord, teamId) == 6 && offsetof(MasterTeamRecord, homeStadiumId) == 8);
static_assert(offsetof(MasterTeamRecord, countryId) == 10 && offsetof(MasterTeamRecord, flags) == 12);
static_assert(offsetof(MasterTeamRecord, nameJpn) == 16 && offsetof(MasterTeamRecord, nameMex) == 86);
static_assert(offsetof(MasterTeamRecord, nameGre) == 156 && offsetof(MasterTeamRecord, nameDefault) == 226);
static_assert(offsetof(MasterTeamRecord, nameKor) == 296 && offsetof(MasterTeamRecord, nameSpa) == 366);
static_assert(offsetof(MasterTeamRecord, shortNameJpn) == 436 && offsetof(MasterTeamRecord, nameFra) == 446);
static_assert(offsetof(MasterTeamRecord, nameTur) == 516 && offsetof(MasterTeamRecord, namePor) == 586);
static_assert(offsetof(MasterTeamRecord, nameGer) == 680 && offsetof(MasterTeamRecord, shortNameDefault) == 750);
static_assert(offsetof(MasterTeamRecord, shortNameSpecial) == 760 && offsetof(MasterTeamRecord, nameBra) == 770);
static_assert(offsetof(MasterTeamRecord, nameNld) == 840 && offsetof(MasterTeamRecord, nameChi) == 910);
static_assert(offsetof(MasterTeamRecord, nameSwe) == 980 && offsetof(MasterTeamRecord, nameIta) == 1050);
static_assert(offsetof(MasterTeamRecord, nameRus) == 1120 && offsetof(MasterTeamRecord, nameAra) == 1190);
static_assert(offsetof(MasterTeamRecord, nameUse) == 1260);

// Team flag bits that give a team its special short name column.
inline constexpr uint32_t kMasterTeamSpecialNameFlags = (1u << 12) | (1u << 13) | (1u << 15);
// The other team flags: kind (bits 0-3), style (4-6), two 2-bit values (7-8, 9-10), bit 11, the special name
// (12), national team (13) and a further non-club flag (15).
inline constexpr uint32_t kMasterTeamKindMask = 0xF;
inline constexpr uint32_t kMasterTeamStyleShift = 4;
inline constexpr uint32_t kMasterTeamValueAShift = 7;
inline constexpr uint32_t kMasterTeamValueBShift = 9;
inline constexpr uint32_t kMasterTeamFlag11 = 1u << 11;
inline constexpr uint32_t kMasterTeamSpecialNameFlag = 1u << 12;
inline constexpr uint32_t kMasterTeamNationalFlag = 1u << 13;
inline constexpr uint32_t kMasterTeamNonClubFlag = 1u << 15;

// The 70-byte name column of a language id 0-21 (languages without a column of their own use the default).
size_t MasterTeamNameOffset(int32_t language);

// ---- coach ----

struct MasterCoachRecord {
    uint32_t words[4];

    uint16_t GetTeamId() const { return static_cast<uint16_t>(words[0]); }
};
static_assert(sizeof(MasterCoachRecord) == 16);

inline constexpr MasterBits kCoachSetting2 = {0, 16, 7};
inline constexpr MasterBits kCoachSetting3 = {0, 23, 7};
inline constexpr MasterBits kCoachSetting1 = {1, 0, 7};
inline constexpr MasterBits kCoachSetting4 = {1, 7, 7};
inline constexpr MasterBits kCoachPlan6 = {1, 14, 5};
inline constexpr MasterBits kCoachPlan3 = {1, 19, 5};
inline constexpr MasterBits kCoachPlan8 = {1, 24, 5};
inline constexpr MasterBits kCoachSetting10 = {1, 29, 3};
inline constexpr MasterBits kCoachPlan9 = {2, 0, 5};
inline constexpr MasterBits kCoachPlan4 = {2, 5, 5};
inline constexpr MasterBits kCoachPlan2 = {2, 10, 5};
inline constexpr MasterBits kCoachPlan5 = {2, 15, 5};
inline constexpr MasterBits kCoachPlan7 = {2, 20, 5};
inline constexpr MasterBits kCoachPlan1Plan0 = {2, 25, 4};
inline constexpr MasterBits kCoachSetting6 = {2, 29, 3};
inline constexpr MasterBits kCoachPlan1Plan2 = {3, 0, 4};
inline constexpr MasterBits kCoachPlan1Plan1 = {3, 4, 4};
inline constexpr MasterBits kCoachSetting5 = {3, 8, 3};
inline constexpr MasterBits kCoachSetting8 = {3, 11, 3};

// ---- player assignment ----

struct MasterAssignmentRecord {
    uint32_t word0;
    uint32_t playerId;
    uint16_t teamId;
    uint8_t x;
    uint8_t shirtNumber;
    uint32_t word3;

    uint32_t GetY() const { return word3 & 0xFFu; }
    uint32_t GetOrder() const { return (word3 >> 8) & 0x3Fu; }
    uint32_t GetPosition() const { return (word3 >> 14) & 0xFu; }
};
static_assert(sizeof(MasterAssignmentRecord) == 16);
static_assert(offsetof(MasterAssignmentRecord, playerId) == 4 && offsetof(MasterAssignmentRecord, teamId) == 8);
static_assert(offsetof(MasterAssignmentRecord, x) == 10 && offsetof(MasterAssignmentRecord, shirtNumber) == 11);
static_assert(offsetof(MasterAssignmentRecord, word3) == 12);

// Bits of word 3 (index 3 of the record's four words).
inline constexpr MasterBits kAssignmentY = {3, 0, 8};
inline constexpr MasterBits kAssignmentOrder = {3, 8, 6};
inline constexpr MasterBits kAssignmentPosition = {3, 14, 4};
inline constexpr uint32_t kAssignmentShortFreeKickBit = 18;
inline constexpr uint32_t kAssignmentPenaltyBit = 19;
inline constexpr uint32_t kAssignmentLeftCornerBit = 20;
inline constexpr uint32_t kAssignmentLongFreeKickBit = 21;
inline constexpr uint32_t kAssignmentCaptainBit = 22;
inline constexpr uint32_t kAssignmentRightCornerBit = 23;

// ---- readers of the coach and assignment fields that the team import reads by kind ----

struct MasterFieldReader {
    MasterBits source;
    uint16_t minimum;
    uint16_t maximum;
    uint16_t typical;
};
inline constexpr MasterFieldReader kCoachReaders[] = {
    {{1, 14, 5}, 0, 20, 0}, {{1, 19, 5}, 0, 20, 0}, {{1, 24, 5}, 0, 20, 0}, {{2, 0, 5}, 0, 20, 0},
    {{2, 5, 5}, 0, 20, 0},  {{2, 10, 5}, 0, 20, 0}, {{2, 15, 5}, 0, 20, 0}, {{2, 20, 5}, 0, 20, 0},
    {{2, 25, 4}, 0, 15, 0}, {{3, 0, 4}, 0, 15, 0},  {{3, 4, 4}, 0, 15, 0},
};
inline constexpr MasterFieldReader kAssignmentReaders[] = {
    {{2, 16, 8}, 0, 255, 0},  // byte 10
    {{3, 0, 8}, 0, 255, 0},   // byte 12
    {{3, 14, 4}, 0, 15, 0},
};
// The field from words (kind 0), else the reader's minimum (1), maximum (2) or typical value.
uint32_t ReadMasterField(const uint32_t* words, const MasterFieldReader& reader, uint32_t kind);

// ---- country ----

inline constexpr size_t kMasterCountryNameBytes = 70;
inline constexpr MasterBits kCountryId = {1, 10, 9};
inline constexpr MasterBits kCountryAltId = {1, 19, 9};
inline constexpr MasterBits kCountryClass = {1, 28, 3};

struct MasterCountryRecord {
    uint32_t words[2];
    uint8_t byte8;
    uint8_t unread9[3];
    char nameKor[70];
    char nameJpn[70];
    char nameMex[70];
    char nameGre[70];
    char nameDefault[70];
    char nameSpa[70];
    char nameFra[70];
    char nameTur[70];
    char namePor[70];
    char nameGer[70];
    uint16_t value712;
    uint8_t value714;
    uint8_t unread715[7];
    char nameBra[70];
    char nameNld[70];
    char nameChi[70];
    char nameSwe[70];
    char nameIta[70];
    char nameRus[70];
    char nameUse[70];
    char nameAra[70];
    uint8_t unread1282[2];
};
static_assert(sizeof(MasterCountryRecord) == 1284);
static_assert(offsetof(MasterCountryRecord, byte8) == 8 && offsetof(MasterCountryRecord, nameKor) == 12);
static_assert(offsetof(MasterCountryRecord, nameJpn) == 82 && offsetof(MasterCountryRecord, nameMex) == 152);
static_assert(offsetof(MasterCountryRecord, nameGre) == 222 && offsetof(MasterCountryRecord, nameDefault) == 292);
static_assert(offsetof(MasterCountryRecord, nameSpa) == 362 && offsetof(MasterCountryRecord, nameFra) == 432);
static_assert(offsetof(MasterCountryRecord, nameTur) == 502 && offsetof(MasterCountryRecord, namePor) == 572);
static_assert(offsetof(MasterCountryRecord, nameGer) == 642 && offsetof(MasterCountryRecord, value712) == 712);
static_assert(offsetof(MasterCountryRecord, value714) == 714 && offsetof(MasterCountryRecord, nameBra) == 722);
static_assert(offsetof(MasterCountryRecord, nameNld) == 792 && offsetof(MasterCountryRecord, nameChi) == 862);
static_assert(offsetof(MasterCountryRecord, nameSwe) == 932 && offsetof(MasterCountryRecord, nameIta) == 1002);
static_assert(offsetof(MasterCountryRecord, nameRus) == 1072 && offsetof(MasterCountryRecord, nameUse) == 1142);
static_assert(offsetof(MasterCountryRecord, nameAra) == 1212);

// Word 0 bits 0-2 the climate; byte 8 bits 0-2 the confederation; word 1 bits 0-9 a further value and bits
// 28-30 the crowd (the teams' country class).
inline constexpr MasterBits kCountryClimate = {0, 0, 3};
inline constexpr MasterBits kCountryValue10 = {1, 0, 10};
inline constexpr MasterBits kCountryCrowd = kCountryClass;
inline constexpr uint32_t kCountryConfederationMask = 0x7;

// The 70-byte name column of a language id 0-21 (languages without a column of their own use the default).
size_t MasterCountryNameOffset(int32_t language);

// ---- stadium, ball, boots ----

inline constexpr size_t kMasterStadiumNameBytes = 121;
inline constexpr uint32_t kMasterStadiumCapacityMask = 0xFFFFF;
inline constexpr uint32_t kMasterStadiumKindShift = 20;
inline constexpr uint32_t kMasterStadiumFlagBit = 28;

struct MasterStadiumRecord {
    uint32_t word0;
    uint16_t code;
    uint16_t stadiumId;
    char nameJpn[kMasterStadiumNameBytes];
    char name[kMasterStadiumNameBytes];
    uint8_t unread250[22];
};
static_assert(sizeof(MasterStadiumRecord) == 272);
static_assert(offsetof(MasterStadiumRecord, code) == 4 && offsetof(MasterStadiumRecord, stadiumId) == 6);
static_assert(offsetof(MasterStadiumRecord, nameJpn) == 8 && offsetof(MasterStadiumRecord, name) == 129);

inline constexpr size_t kMasterBallNameBytes = 136;

struct MasterBallRecord {
    uint16_t ballId;
    uint8_t category;
    uint8_t unread3;
    char name[kMasterBallNameBytes];
};
static_assert(sizeof(MasterBallRecord) == 140);
static_assert(offsetof(MasterBallRecord, category) == 2 && offsetof(MasterBallRecord, name) == 4);

inline constexpr size_t kMasterBootsNameBytes = 97;

struct MasterBootsRecord {
    uint16_t bootsId;
    uint8_t value;
    uint8_t unread3;
    uint8_t unread4[144];
    char name[kMasterBootsNameBytes];
    uint8_t unread245[3];
};
static_assert(sizeof(MasterBootsRecord) == 248);
static_assert(offsetof(MasterBootsRecord, value) == 2 && offsetof(MasterBootsRecord, name) == 148);

// ---- ball conditions, pack versions, stadium orders ----

struct MasterBallConditionRecord {
    uint16_t ballId;
    uint8_t unread2[2];
    uint8_t category;
    uint8_t unread5[3];
};
static_assert(sizeof(MasterBallConditionRecord) == 8 && offsetof(MasterBallConditionRecord, category) == 4);

inline constexpr uint32_t kMasterPackVersionMask = 0x3FFF;

struct MasterInstallVersionRecord {
    uint16_t itemId;
    uint16_t version;  // bits 0-13
};
static_assert(sizeof(MasterInstallVersionRecord) == 4);

struct MasterStadiumOrderRecord {
    uint8_t unread0[2];
    uint16_t stadiumId;
    uint32_t word1;  // byte 4 bits 0-6 place; bits 7-9 market

    uint32_t GetPlace() const { return word1 & 0x7Fu; }
    uint32_t GetMarket() const { return (word1 >> 7) & 0x7u; }
};
static_assert(sizeof(MasterStadiumOrderRecord) == 8 && offsetof(MasterStadiumOrderRecord, stadiumId) == 2);

struct MasterStadiumConfederationOrderRecord {
    uint16_t stadiumId;
    uint8_t unread2[2];
    uint8_t confederation;
    uint8_t place;  // bits 0-6
    uint8_t unread6[2];
};
static_assert(sizeof(MasterStadiumConfederationOrderRecord) == 8);
static_assert(offsetof(MasterStadiumConfederationOrderRecord, confederation) == 4);

// ---- competitions ----

struct MasterSeriesRecord {
    uint32_t word0;
    uint8_t unread4[36];
};
static_assert(sizeof(MasterSeriesRecord) == 40);
inline constexpr MasterBits kSeriesValue = {0, 0, 8};
inline constexpr MasterBits kSeriesFlag = {0, 24, 1};
inline constexpr MasterBits kSeriesKey = {0, 15, 7};
inline constexpr MasterBits kSeriesOrdering = {0, 22, 2};

struct MasterCompetitionKindRecord {
    uint32_t word0;
    uint8_t unread4[84];
};
static_assert(sizeof(MasterCompetitionKindRecord) == 88);
inline constexpr MasterBits kKindId = {0, 0, 8};
inline constexpr MasterBits kKindSubFormat = {0, 8, 3};
inline constexpr MasterBits kKindMainFormat = {0, 11, 3};

struct MasterRegulationRecord {
    uint32_t words[4];
    uint8_t unread16[132];

    uint16_t GetId() const { return static_cast<uint16_t>(words[1]); }
};
static_assert(sizeof(MasterRegulationRecord) == 148);
inline constexpr MasterBits kRegulationQualifyingPlaces = {0, 0, 8};
inline constexpr MasterBits kRegulationId = {1, 0, 16};
inline constexpr MasterBits kRegulationSeriesKey = {1, 16, 7};
inline constexpr MasterBits kRegulationRuleG = {1, 23, 6};
inline constexpr MasterBits kRegulationRuleL = {1, 29, 3};
inline constexpr MasterBits kRegulationRuleA = {2, 0, 6};
inline constexpr MasterBits kRegulationRuleB = {2, 6, 6};
inline constexpr MasterBits kRegulationGroupCount = {2, 12, 5};
inline constexpr MasterBits kRegulationKindId = {2, 17, 4};
inline constexpr MasterBits kRegulationCardRule = {2, 21, 4};
inline constexpr MasterBits kRegulationStageLink = {2, 25, 3};
inline constexpr MasterBits kRegulationLegMode = {2, 28, 2};
inline constexpr MasterBits kRegulationRuleJ = {2, 30, 2};
inline constexpr MasterBits kRegulationRuleM = {3, 0, 2};
inline constexpr MasterBits kRegulationStatsSkip = {3, 2, 1};
inline constexpr MasterBits kRegulationRuleI = {3, 3, 1};
inline constexpr MasterBits kRegulationRuleH = {3, 4, 1};
inline constexpr MasterBits kRegulationRuleE = {3, 5, 1};
inline constexpr MasterBits kRegulationRuleD = {3, 6, 1};
inline constexpr MasterBits kRegulationRuleC = {3, 7, 1};
inline constexpr MasterBits kRegulationThirdPlaceMatch = {3, 8, 1};
inline constexpr MasterBits kRegulationRuleF = {3, 9, 1};

// Ids below 100 are main competitions; from 100 on a sub-competition of id / 100 with group index id % 100.
inline constexpr uint32_t kSubCompetitionIdBase = 100;

struct MasterEntryRecord {
    uint16_t competitionId;
    uint8_t unread2[2];
    uint16_t teamId;
    uint8_t fixedPlace;
    uint8_t listPlace;
    uint32_t word2;

    uint32_t GetSeriesKey() const { return word2 & 0x7Fu; }
    uint32_t GetGroupNumber() const { return (word2 >> 7) & 0x1Fu; }
};
static_assert(sizeof(MasterEntryRecord) == 12 && offsetof(MasterEntryRecord, teamId) == 4);
static_assert(offsetof(MasterEntryRecord, fixedPlace) == 6 && offsetof(MasterEntryRecord, word2) == 8);

// The conversions of the series, kind and regulation values into the competition record's (tables indexed by
// the master value; kNoConversion marks a master value outside the table).
inline constexpr int32_t kNoConversion = -1;
inline constexpr int32_t kSeriesCodeOfValue[8] = {8, 7, 1, 2, 5, 6, 3, 0};
inline constexpr int32_t kTeamTypeOfOrdering[4] = {0, 1, 3, kNoConversion};
inline constexpr int32_t kKindOfFormat[8] = {0, 2, 3, 1, 4, 5, 0, 0};
inline constexpr int32_t kRuleLOfValue[8] = {5, 0, 1, 2, 3, 4, kNoConversion, kNoConversion};
inline constexpr int32_t kLegModeOfValue[4] = {0, 1, 2, 0};
inline constexpr int32_t kRuleMOfValue[4] = {1, 0, kNoConversion, kNoConversion};

// ---- derbies and player lists ----

inline constexpr size_t kMasterDerbyNameBytes = 64;

struct MasterDerbyRecord {
    uint16_t teamA;
    uint16_t teamB;
    uint16_t idAndLevel;  // bits 0-9 id, bits 10-13 level
    char name[kMasterDerbyNameBytes];
    uint8_t unread70[134];

    uint32_t GetId() const { return idAndLevel & 0x3FFu; }
    uint32_t GetLevel() const { return (idAndLevel >> 10) & 0xFu; }
};
static_assert(sizeof(MasterDerbyRecord) == 204 && offsetof(MasterDerbyRecord, idAndLevel) == 4);

struct MasterSpecialAssignmentRecord {
    uint32_t playerId;
    uint8_t type;
    uint8_t zero[3];
};
static_assert(sizeof(MasterSpecialAssignmentRecord) == 8);

struct MasterDeleteListRecord {
    uint32_t playerId;
};
static_assert(sizeof(MasterDeleteListRecord) == 4);

}  // namespace tmpdb
