// The team record: key, members and packed words, kit colours and descriptors, and formation repair.
#include "gamedb/work/TeamRecord.h"

#include <cstring>

namespace tmpdb {

namespace {

constexpr uint32_t kUserSlotShift = 7;
constexpr uint32_t kUserSlotMask = 0xFFu << kUserSlotShift;
constexpr uint32_t kValue9Shift = 15;
constexpr uint32_t kValue9Mask = 0x1FFu << kValue9Shift;
constexpr uint32_t kValue9Max = 511;
constexpr uint32_t kValue9Overflow = 1;
constexpr uint32_t kTeamKindShift = 2;
constexpr uint8_t kTeamKindMask = 0x7u << kTeamKindShift;
constexpr uint32_t kMemberCountShift = 9;
constexpr uint32_t kMemberCountMask = 0x7Fu << kMemberCountShift;
constexpr uint32_t kRegionMask = 0x7F;
constexpr uint32_t kCountryClassShift = 29;
constexpr uint32_t kAltCountryMask = 0x1FF;

constexpr uint32_t kKitKindMask = 0x7;
constexpr uint32_t kKitFlagShift = 3;
constexpr uint32_t kKitNumberShift = 4;
constexpr uint32_t kCustomColorShift = 4;
constexpr size_t kDefaultColorsOffset = kTeamUniformSlotsOffset + 2;  // descriptor 0, bytes 2-4 and 5-7
constexpr size_t kRgb = 3;

// The positions the repair writes: one of each outfield line.
constexpr uint32_t kDefence = 1;
constexpr uint32_t kMidfield = 5;
constexpr uint32_t kAttack = 12;

bool IsDefence(uint32_t p) { return p >= 1 && p <= kPositionLastDefence; }
bool IsMidfield(uint32_t p) { return p > kPositionLastDefence && p <= kPositionLastMidfield; }
bool IsAttack(uint32_t p) { return p > kPositionLastMidfield && p <= kPositionLastAttack; }

size_t FormationOffset(uint32_t set, uint32_t slot) { return kTeamTacticsOffset + set * kTacticSetSize + slot * 4; }

}  // namespace

void TeamRecord::Reset() {
    std::memset(bytes, 0, sizeof(bytes));
    SetKey(kInvalidTeamKey);
    SetUserSlot(kNoUserSlot);
    for (uint32_t n = 0; n < kTeamCompetitionSlotCount; ++n) {
        WriteHalf(kTeamCompetitionSlotsOffset + n * kTeamCompetitionSlotHeadSize, kNoCompetition);
    }
    for (uint32_t n = 0; n < kTeamSeasonCompetitionCount; ++n) SetSeasonCompetition(n, kNoCompetition);
}

TeamCompetitionSlot TeamRecord::GetCompetitionSlot(uint32_t n) const {
    TeamCompetitionSlot slot{kNoCompetition, {}, {}};
    if (n >= kTeamCompetitionSlotCount) return slot;
    const size_t head = kTeamCompetitionSlotsOffset + n * kTeamCompetitionSlotHeadSize;
    slot.competitionId = ReadHalf(head);
    std::memcpy(slot.counters, bytes + head + 2, sizeof(slot.counters));
    for (uint32_t w = 0; w < 2; ++w) {
        const uint8_t* word = bytes + kTeamCompetitionWordsOffset + (n * 2 + w) * kTeamCompetitionWordSize;
        slot.words[w] = word[0] | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16);
    }
    return slot;
}

void TeamRecord::SetCompetitionSlot(uint32_t n, const TeamCompetitionSlot& slot) {
    if (n >= kTeamCompetitionSlotCount) return;
    const size_t head = kTeamCompetitionSlotsOffset + n * kTeamCompetitionSlotHeadSize;
    WriteHalf(head, slot.competitionId);
    std::memcpy(bytes + head + 2, slot.counters, sizeof(slot.counters));
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t value = slot.words[w] < kTeamCompetitionWordMax ? slot.words[w] : kTeamCompetitionWordMax;
        uint8_t* word = bytes + kTeamCompetitionWordsOffset + (n * 2 + w) * kTeamCompetitionWordSize;
        word[0] = static_cast<uint8_t>(value);
        word[1] = static_cast<uint8_t>(value >> 8);
        word[2] = static_cast<uint8_t>(value >> 16);
    }
}

uint32_t TeamRecord::FindCompetitionSlot(uint16_t competitionId) const {
    for (uint32_t n = 0; n < kTeamCompetitionSlotCount; ++n) {
        if (ReadHalf(kTeamCompetitionSlotsOffset + n * kTeamCompetitionSlotHeadSize) == competitionId) return n;
    }
    return kTeamCompetitionSlotCount;
}

uint16_t TeamRecord::GetSeasonCompetition(uint32_t n) const {
    return n < kTeamSeasonCompetitionCount ? ReadHalf(kTeamSeasonCompetitionsOffset + n * 2) : kNoCompetition;
}

void TeamRecord::SetSeasonCompetition(uint32_t n, uint16_t competitionId) {
    if (n < kTeamSeasonCompetitionCount) WriteHalf(kTeamSeasonCompetitionsOffset + n * 2, competitionId);
}

uint32_t TeamRecord::ReadWord(size_t offset) const {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

void TeamRecord::WriteWord(size_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, sizeof(value)); }

uint16_t TeamRecord::ReadHalf(size_t offset) const {
    uint16_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

void TeamRecord::WriteHalf(size_t offset, uint16_t value) { std::memcpy(bytes + offset, &value, sizeof(value)); }

TeamKey TeamRecord::GetKey() const { return {ReadHalf(kTeamKeyOffset), ReadHalf(kTeamKeyOffset + 2)}; }

void TeamRecord::SetKey(TeamKey key) {
    WriteHalf(kTeamKeyOffset, key.first);
    WriteHalf(kTeamKeyOffset + 2, key.second);
}

PlayerKey TeamRecord::GetMember(uint32_t n) const {
    if (n >= kTeamMemberCapacity) return kInvalidPlayerKey;
    const size_t at = kTeamMembersOffset + n * sizeof(PlayerKey);
    return {ReadWord(at), ReadWord(at + 4)};
}

void TeamRecord::SetMember(uint32_t n, const PlayerKey& key) {
    if (n >= kTeamMemberCapacity) return;
    const size_t at = kTeamMembersOffset + n * sizeof(PlayerKey);
    WriteWord(at, key.first);
    WriteWord(at + 4, key.id);
}

uint8_t TeamRecord::GetMemberNumber(uint32_t n) const {
    return n < kTeamMemberCapacity ? bytes[kTeamMemberNumbersOffset + n] : 0;
}

void TeamRecord::SetMemberNumber(uint32_t n, uint8_t number) {
    if (n < kTeamMemberCapacity) bytes[kTeamMemberNumbersOffset + n] = number;
}

uint32_t TeamRecord::GetMemberCount() const {
    return (ReadWord(kTeamMemberCountOffset) & kMemberCountMask) >> kMemberCountShift;
}

void TeamRecord::SetMemberCount(uint32_t count) {
    const uint32_t word = ReadWord(kTeamMemberCountOffset);
    WriteWord(kTeamMemberCountOffset, (word & ~kMemberCountMask) | ((count << kMemberCountShift) & kMemberCountMask));
}

uint32_t TeamRecord::GetUserSlot() const { return (ReadWord(kTeamUserWordOffset) & kUserSlotMask) >> kUserSlotShift; }

void TeamRecord::SetUserSlot(uint32_t slot) {
    const uint32_t word = ReadWord(kTeamUserWordOffset);
    WriteWord(kTeamUserWordOffset, (word & ~kUserSlotMask) | ((slot << kUserSlotShift) & kUserSlotMask));
}

uint32_t TeamRecord::GetTeamKind() const { return (bytes[kTeamKindOffset] & kTeamKindMask) >> kTeamKindShift; }

void TeamRecord::SetTeamKind(uint32_t kind) {
    bytes[kTeamKindOffset] = static_cast<uint8_t>((bytes[kTeamKindOffset] & ~kTeamKindMask) |
                                                  ((kind << kTeamKindShift) & kTeamKindMask));
}

uint32_t TeamRecord::GetFormationSlot(uint32_t set, uint32_t slot) const {
    if (set >= kTacticSetCount || slot >= kFormationSlotCount) return 0;
    return ReadWord(FormationOffset(set, slot));
}

void TeamRecord::SetFormationSlot(uint32_t set, uint32_t slot, uint32_t position) {
    if (set < kTacticSetCount && slot < kFormationSlotCount) WriteWord(FormationOffset(set, slot), position);
}

void TeamRecord::SetFormationCoordinates(uint32_t set, uint32_t slot, int16_t x, int16_t y) {
    if (set >= kTacticSetCount || slot >= kFormationSlotCount) return;
    const size_t at = kTeamTacticsOffset + set * kTacticSetSize + kTacticCoordinatesOffset + slot * 4;
    WriteHalf(at, static_cast<uint16_t>(x));
    WriteHalf(at + 2, static_cast<uint16_t>(y));
}

void TeamRecord::GetFormationCoordinates(uint32_t set, uint32_t slot, int16_t& x, int16_t& y) const {
    x = y = 0;
    if (set >= kTacticSetCount || slot >= kFormationSlotCount) return;
    const size_t at = kTeamTacticsOffset + set * kTacticSetSize + kTacticCoordinatesOffset + slot * 4;
    x = static_cast<int16_t>(ReadHalf(at));
    y = static_cast<int16_t>(ReadHalf(at + 2));
}

bool TeamRecord::HasKit(uint32_t kind, uint32_t flag, uint32_t number) const {
    for (uint32_t i = 0; i < kTeamUniformSlotCount; ++i) {
        const uint8_t head = bytes[kTeamUniformSlotsOffset + i * kTeamUniformSlotSize];
        if ((head & kKitKindMask) == kind && ((head >> kKitFlagShift) & 1u) == flag && (head >> kKitNumberShift) == number) {
            return true;
        }
    }
    return false;
}

bool TeamRecord::GetTeamColor(uint32_t kit, uint32_t& out) const {
    if (kit > 1) return false;
    const bool custom = (bytes[kTeamColorPresenceOffset] >> (kCustomColorShift + kit) & 1u) != 0;
    const uint8_t* rgb = bytes + (custom ? kTeamColorsOffset : kDefaultColorsOffset) + kit * kRgb;
    out = (static_cast<uint32_t>(rgb[0]) << 24) | (static_cast<uint32_t>(rgb[1]) << 16) |
          (static_cast<uint32_t>(rgb[2]) << 8) | 0xFFu;
    return true;
}

void TeamRecord::SetKitDescriptorHead(uint32_t index, uint32_t code, uint32_t number) {
    if (index >= kTeamUniformSlotCount) return;
    bytes[kTeamUniformSlotsOffset + index * kTeamUniformSlotSize] =
        static_cast<uint8_t>(((code >> 1) & kKitKindMask) | ((code & 1u) << kKitFlagShift) | ((number & 0xFu) << kKitNumberShift));
}

void TeamRecord::SetTeamValue9(uint32_t value) {
    if (value > kValue9Max) value = kValue9Overflow;
    const uint32_t word = ReadWord(kTeamUserWordOffset);
    WriteWord(kTeamUserWordOffset, (word & ~kValue9Mask) | (value << kValue9Shift));
}

uint32_t TeamRecord::GetTeamValue9() const { return (ReadWord(kTeamUserWordOffset) & kValue9Mask) >> kValue9Shift; }

uint32_t TeamRecord::GetRegion() const { return ReadWord(kTeamUserWordOffset) & kRegionMask; }

void TeamRecord::SetRegion(uint32_t region) {
    WriteWord(kTeamUserWordOffset, (ReadWord(kTeamUserWordOffset) & ~kRegionMask) | (region & kRegionMask));
}

uint32_t TeamRecord::GetCountryClass() const { return ReadWord(kTeamUserWordOffset) >> kCountryClassShift; }

void TeamRecord::SetCountryClass(uint32_t value) {
    const uint32_t mask = 0x7u << kCountryClassShift;
    WriteWord(kTeamUserWordOffset, (ReadWord(kTeamUserWordOffset) & ~mask) | ((value << kCountryClassShift) & mask));
}

uint32_t TeamRecord::GetAltCountryId() const { return ReadWord(kTeamMemberCountOffset) & kAltCountryMask; }

void TeamRecord::SetAltCountryId(uint32_t id) {
    WriteWord(kTeamMemberCountOffset, (ReadWord(kTeamMemberCountOffset) & ~kAltCountryMask) | (id & kAltCountryMask));
}

uint8_t TeamRecord::GetSetPieceSlot(uint32_t role) const {
    return role < kSetPieceRoleCount ? bytes[kTeamSetPieceSlotsOffset + role] : uint8_t{0xFF};
}

void TeamRecord::SetSetPieceSlot(uint32_t role, uint8_t member) {
    if (role < kSetPieceRoleCount) bytes[kTeamSetPieceSlotsOffset + role] = member;
}

uint8_t TeamRecord::GetCoachSetting(uint32_t value) const {
    return value >= 1 && value <= kCoachSettingCount ? bytes[kTeamCoachSettingsOffset + value - 1] : uint8_t{0};
}

void TeamRecord::SetCoachSetting(uint32_t value, uint8_t setting) {
    if (value >= 1 && value <= kCoachSettingCount) bytes[kTeamCoachSettingsOffset + value - 1] = setting;
}

uint8_t TeamRecord::GetPlanValue(uint32_t set, uint32_t byte) const {
    if (set >= kTacticSetCount || byte < 1 || byte > kPlanValueCount) return 0;
    return bytes[kTeamTacticsOffset + set * kTacticSetSize + kTacticPlanValuesOffset + byte - 1];
}

void TeamRecord::SetPlanValue(uint32_t set, uint32_t byte, uint8_t value) {
    if (set >= kTacticSetCount || byte < 1 || byte > kPlanValueCount) return;
    bytes[kTeamTacticsOffset + set * kTacticSetSize + kTacticPlanValuesOffset + byte - 1] = value;
}

void TeamRecord::NormaliseFormation() {
    uint32_t slot[kFormationSlotCount];
    for (uint32_t j = 0; j < kFormationSlotCount; ++j) slot[j] = GetFormationSlot(0, j);
    uint32_t d = 0, m = 0, a = 0, u = 0;
    for (uint32_t p : slot) {
        if (IsDefence(p)) ++d;
        else if (IsMidfield(p)) ++m;
        else if (IsAttack(p)) ++a;
        else ++u;
    }
    const auto complete = [&] { return u == 1 && d >= 2 && m >= 1 && a >= 1; };
    if (complete()) return;

    bool filledComplete = false;
    if (u != 1) {
        for (uint32_t j = 1; j < kFormationSlotCount; ++j) {
            if (slot[j] != kPositionGoalkeeper) continue;  // only empty slots; values above 12 stay
            const bool back = j <= 3;
            const bool middle = j >= 4 && j <= 7;
            const bool front = j >= 8;
            uint32_t position;
            if (d < 2 && j < 3) position = kDefence;
            else if (m < 1 && middle) position = kMidfield;
            else if (a < 1 && front) position = kAttack;
            else if (m < 2 && middle) position = kMidfield;
            else if (a < 2 && front) position = kAttack;
            else if (back) position = kDefence;
            else if (middle) position = kMidfield;
            else position = kAttack;
            slot[j] = position;
            if (position == kDefence) ++d;
            else if (position == kMidfield) ++m;
            else ++a;
            --u;
        }
        filledComplete = complete();
    }

    if (!filledComplete) {
        // Each conversion walks its slots once, checking its stop conditions after every change.
        const auto convert = [&](uint32_t first, uint32_t last, bool (*from)(uint32_t), uint32_t to, uint32_t& fromCount,
                                 uint32_t& toCount, uint32_t toTarget, uint32_t fromFloor) {
            for (uint32_t j = first; j <= last; ++j) {
                if (toCount >= toTarget || fromCount <= fromFloor) return;
                if (!from(slot[j])) continue;
                slot[j] = to;
                ++toCount;
                --fromCount;
            }
        };
        if (a > 1) {
            convert(1, 3, IsAttack, kDefence, a, d, 2, 1);
            convert(4, 7, IsAttack, kMidfield, a, m, 1, 1);
        }
        if (m > 1) {
            convert(8, 10, IsMidfield, kAttack, m, a, 1, 1);
            convert(1, 3, IsMidfield, kDefence, m, d, 2, 1);
        }
        if (d > 2) {
            convert(4, 7, IsDefence, kMidfield, d, m, 1, 2);
            convert(8, 10, IsDefence, kAttack, d, a, 1, 2);
        }
    }

    for (uint32_t j = 1; j < kFormationSlotCount; ++j) {
        SetFormationSlot(0, j, slot[j]);
        SetFormationSlot(1, j, slot[j]);
        SetFormationSlot(2, j, slot[j]);
    }
}

}  // namespace tmpdb
