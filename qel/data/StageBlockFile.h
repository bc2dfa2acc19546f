// Stage block files (".qstb"): the shared packages of a block-streamed stage and, for each, the small-block
// cells that need it. The layout is in qel/data/StageBlockFileFormat.h.
#pragma once

#include <cstdint>

#include "qel/data/RawFile.h"
#include "qel/data/StageBlockFileFormat.h"
#include "qel/kernel/Result.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Path.h"

namespace qel {

// A stage block file that is refused: too short, a bad magic, platform tag or version, or an offset, text or
// cell range outside the file.
inline constexpr Result kResultBadStageBlockFile = MakeResult(kSeverityError, kFacilityEntityData, 0x61);  // 0x84E89061

// Parsed on load (OnLoaded), views into the raw file's buffer dropped on unload. Every member is the entity's
// thread's; the views are valid only while the file is loaded.
class StageBlockFile : public RawFile {
public:
    // The file-type key the core module registers the factory under, and the data-set file type beside it.
    static constexpr const char* kFileType = "qstb";
    static const char* GetFileType() { return kFileType; }
    static const char* GetDataSetFileType();

    // As RawFile::Create, for a stage block file (category plain).
    static FilePtr Create(const FileCreationRecord& record, uint32_t option, FileCallback* owner = nullptr);
    // The factory of "qstb": a stage block file for the record, in a pointer that is no referrer.
    static FilePtr CreateForType(const FileCreationRecord& record);

    const EntityInfo& GetEntityInfo() const override;
    static const EntityInfo& GetClassInfo();
    // Registers the class "StageBlockFile" (version 0, super class RawFile). Main thread (core module start).
    static void RegisterEntity();

    // Parses the buffer: 0, or kResultBadStageBlockFile (the raw file then fails with it) when the file is
    // refused; a refused file answers as not parsed.
    Result OnLoaded() override;
    // Drops the views and the package paths; the common package path keeps its value. 0.
    Result OnUnloaded() override;

    // N, or 0 when not parsed.
    uint32_t GetEntryCount() const;
    // Entry i's cell count; 0 when not parsed or i >= N.
    uint32_t GetCellCount(uint32_t entryIndex) const;
    // Entry i's first cell; null when not parsed or i >= N.
    const stageblock::Cell* GetCells(uint32_t entryIndex) const;
    // Entry i's package path; the empty path when i is past the package paths.
    const Path& GetPackagePath(uint32_t entryIndex) const;
    // The common package path; survives an unload, replaced only by a load that names one.
    const Path& GetCommonPackagePath() const { return commonPackagePath; }

protected:
    using RawFile::RawFile;

private:
    void ClearViews();

    const uint8_t* header = nullptr;      // start of the buffer; null when not parsed
    const uint8_t* entryCount = nullptr;  // the uint32 N
    const uint8_t* entryTable = nullptr;  // the first entry
    const uint8_t* cellArea = nullptr;    // the first cell
    Path commonPackagePath;
    DynamicArray<Path> packagePaths;  // one per entry
};

// Registers the "qstb" factory (part of row 29 of the core registrations). Main thread.
void RegisterStageBlockFileFactory();

}  // namespace qel
