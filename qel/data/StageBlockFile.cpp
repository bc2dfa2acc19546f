// Stage block files: the class, its factory and the parse with every offset and length checked.
#include "qel/data/StageBlockFile.h"

#include <cstring>

#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataSetFile.h"

namespace qel {
namespace sb = stageblock;

namespace {

constexpr uint32_t kStageBlockFileInstanceSize = 160;
constexpr const char* kCorePackageName = "QelCore";

EntityInfo& StageBlockFileInfo() {
    static EntityInfo info(kStageBlockFileInstanceSize, kCorePackageName, RawFile::kClassFlags,
                           &RawFile::GetClassInfo());
    return info;
}

const Path& EmptyPath() {
    static const Path empty;
    return empty;
}

// The NUL-terminated text at offset, or false when the offset or its NUL lies outside the file.
bool TextAt(const uint8_t* data, uint64_t size, uint32_t offset, const char*& text) {
    if (offset >= size) return false;
    if (std::memchr(data + offset, 0, size - offset) == nullptr) return false;
    text = reinterpret_cast<const char*>(data + offset);
    return true;
}

}  // namespace

const char* StageBlockFile::GetDataSetFileType() { return kDataSetFile2Type; }

FilePtr StageBlockFile::Create(const FileCreationRecord& record, uint32_t option, FileCallback* owner) {
    // As every raw file: held by the pointer before the load starts, since a load finished on this thread drops
    // the loader's reference.
    FilePtr pointer(nullptr, owner);
    StageBlockFile* file = new StageBlockFile(record, option);
    pointer.Reset(file);
    RetainUntilDrained(file);
    file->BeginLoad(record);
    return pointer;
}

FilePtr StageBlockFile::CreateForType(const FileCreationRecord& record) { return Create(record, kCategoryPlain); }

const EntityInfo& StageBlockFile::GetClassInfo() { return StageBlockFileInfo(); }

const EntityInfo& StageBlockFile::GetEntityInfo() const { return GetClassInfo(); }

void StageBlockFile::RegisterEntity() {
    EntityInfo& info = StageBlockFileInfo();
    info.SetVersion(0);
    info.SetSuperClass(&RawFile::GetClassInfo());
    EntityInfo::RegisterClass(String("StageBlockFile"), &info);
}

void StageBlockFile::ClearViews() {
    header = nullptr;
    entryCount = nullptr;
    entryTable = nullptr;
    cellArea = nullptr;
}

Result StageBlockFile::OnLoaded() {
    ClearViews();
    packagePaths.Clear();
    const uint8_t* data = GetData();
    const uint64_t size = GetDataSize();
    if (data == nullptr || size < sb::kHeaderSize) return kResultBadStageBlockFile;
    if (std::memcmp(data + sb::kMagicOffset, sb::kMagic, sizeof(sb::kMagic)) != 0 ||
        std::memcmp(data + sb::kPlatformTagOffset, sb::kPlatformTag, sizeof(sb::kPlatformTag)) != 0 ||
        data[sb::kVersionOffset] != sb::kVersion) {
        return kResultBadStageBlockFile;
    }
    const uint64_t count = sb::ReadU32(data + sb::kEntryCountOffset);
    const uint64_t cellAreaStart = sb::kHeaderSize + sb::kEntrySize * count;
    if (cellAreaStart > size) return kResultBadStageBlockFile;

    // Everything is checked before anything is kept, so a refused file answers as never parsed.
    const char* commonText = nullptr;
    const uint32_t commonOffset = sb::ReadU32(data + sb::kCommonPathOffsetOffset);
    if (commonOffset != 0 && !TextAt(data, size, commonOffset, commonText)) return kResultBadStageBlockFile;
    // The cell area holds M cells, M the total of the entries' counts; each entry's cells lie inside it.
    const uint8_t* table = data + sb::kHeaderSize;
    uint64_t totalCells = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + sb::kEntrySize * i;
        const char* text = nullptr;
        if (!TextAt(data, size, sb::ReadU32(entry + sb::kEntryPathOffsetOffset), text)) {
            return kResultBadStageBlockFile;
        }
        totalCells += sb::ReadU16(entry + sb::kEntryCellCountOffset);
    }
    if (cellAreaStart + sb::kCellSize * totalCells > size) return kResultBadStageBlockFile;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + sb::kEntrySize * i;
        const uint64_t firstCell = sb::ReadU16(entry + sb::kEntryFirstCellOffset);
        const uint64_t cellCount = sb::ReadU16(entry + sb::kEntryCellCountOffset);
        if (firstCell + cellCount > totalCells) return kResultBadStageBlockFile;
    }

    header = data;
    entryCount = data + sb::kEntryCountOffset;
    entryTable = table;
    cellArea = data + cellAreaStart;
    if (commonText != nullptr) commonPackagePath = Path(commonText);
    packagePaths.EnsureCapacity(static_cast<uint32_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + sb::kEntrySize * i;
        packagePaths.PushBack(Path(reinterpret_cast<const char*>(data + sb::ReadU32(entry))));
    }
    return kResultOk;
}

Result StageBlockFile::OnUnloaded() {
    ClearViews();
    packagePaths.Clear();
    return kResultOk;
}

uint32_t StageBlockFile::GetEntryCount() const { return entryCount == nullptr ? 0 : sb::ReadU32(entryCount); }

uint32_t StageBlockFile::GetCellCount(uint32_t entryIndex) const {
    if (header == nullptr || entryIndex >= GetEntryCount()) return 0;
    return sb::ReadU16(entryTable + sb::kEntrySize * entryIndex + sb::kEntryCellCountOffset);
}

const sb::Cell* StageBlockFile::GetCells(uint32_t entryIndex) const {
    if (header == nullptr || entryIndex >= GetEntryCount()) return nullptr;
    const uint32_t firstCell = sb::ReadU16(entryTable + sb::kEntrySize * entryIndex + sb::kEntryFirstCellOffset);
    // The buffer is 16-byte aligned and the cell area starts at a multiple of 4, so cells are aligned.
    return reinterpret_cast<const sb::Cell*>(cellArea + sb::kCellSize * firstCell);
}

const Path& StageBlockFile::GetPackagePath(uint32_t entryIndex) const {
    if (entryIndex >= packagePaths.count) return EmptyPath();
    return packagePaths[entryIndex];
}

void RegisterStageBlockFileFactory() { File::RegisterCreator(StageBlockFile::kFileType, &StageBlockFile::CreateForType); }

}  // namespace qel
