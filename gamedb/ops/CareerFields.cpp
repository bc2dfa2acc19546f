// Scouting records: made, levelled and freed over the career player entries.
#include "gamedb/ops/CareerFields.h"

#include <cstring>

namespace tmpdb {

ScoutingRecord* PrepareScoutingRecord(GameData& data, const PlayerKey& player, uint8_t knowledgeLevel) {
    if (player == kInvalidPlayerKey) return nullptr;
    ScoutingRecord* record = FindScoutingRecord(data, player);
    if (record == nullptr) {
        for (ScoutingRecord& entry : data.entries184.entries) {
            if (!(GetCareerEntryKey(entry) == kInvalidPlayerKey)) continue;
            std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
            SetCareerEntryKey(entry, player);
            record = &entry;
            break;
        }
    }
    if (record != nullptr) SetBoostValue(*record, knowledgeLevel);
    return record;
}

void ResetScoutingRecord(GameData& data, const PlayerKey& player) {
    ScoutingRecord* record = FindScoutingRecord(data, player);
    if (record == nullptr) return;
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    record->id = kNoId16;  // the free entry's key: index 0xFFFF, id 0
}

}  // namespace tmpdb
