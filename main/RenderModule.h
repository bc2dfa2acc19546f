// The "render" row's pieces beyond the module table: the plug-in file reader over "PluginFiles.bin", the plug-in
// parameter setter and the row's choices by quality level.
#pragma once

#include <cstdint>

#include "render/system/LinkData.h"
#include "render/system/PluginFileReader.h"
#include "render/system/RenderContext.h"

namespace sys {
class File;
}  // namespace sys

namespace main::render {

inline constexpr const char* kPluginFilesPath = "cpk_dat/common/render/PluginFiles.bin";
inline constexpr const char* kShaderPackPath = "cpk_dat/common/render/shader_bin/spack.bin";
inline constexpr const char* kLowShaderPackPath = "cpk_dat/common/render/shader_bin/spack_low.bin";
// SetPluginFloatParam: no float parameter of that name in that plug-in.
inline constexpr int32_t kPluginParameterMismatch = 0x8000005;

// The render driver's quality mode for a status-object quality level: 2 for 0, 1 for 1, 0 for 2, else 1.
uint32_t QualityModeForLevel(int32_t qualityLevel);
// The shader pack for a quality level: the low pack for 0, the full one otherwise.
const char* ShaderPackPathForLevel(int32_t qualityLevel);

// Under the context's lock: stores value in the float parameter parameterName of plug-in pluginName and
// queues it for the render side; 0, or kPluginParameterMismatch when the context, the plug-in or the
// parameter is missing or the parameter is not a float. Main thread.
int32_t SetPluginFloatParam(norva::rs::RenderContext* context, const char* pluginName, const char* parameterName,
                            float value);

// Finds a plug-in's data inside the one file "PluginFiles.bin". Loads nothing until enabled (the render row
// enables it once the shader pack is in). The table is checked against the file's size when it arrives: a
// missing, unreadable or malformed file is reported (the status object's file-error flag) and answers every
// path with null. Owned by the render system; main thread.
class MyPluginFileReader final : public norva::rs::PluginFileReader {
public:
    MyPluginFileReader() = default;
    // Releases the file request.
    ~MyPluginFileReader() override;

    // Once the request exists and is no longer busy: checks the table and marks the reader loaded.
    void PollLoad() override;
    // The first entry, in table order, whose "/" + name occurs anywhere in path (an unnamed entry gives "/"):
    // its data (null when its data offset is 0) and size. Null and 0 when none matches or no table is held.
    void FindPluginFile(const char* path, const void** data, uint64_t* size) override;
    // False while not enabled; else requests kPluginFilesPath (heap 10), starts it and answers true (also
    // when the request could not be made: the reader then loads as an empty table).
    bool StartLoad() override;
    // Releases the file request; the table reads as empty afterwards.
    void ReleaseFile() override;

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    // Why the loaded table was refused (kNone for a good one; kNoData also for a failed read).
    common::LinkDataError GetTableError() const { return table_.GetError(); }
    const common::LinkData& GetTable() const { return table_; }

private:
    sys::File* file_ = nullptr;  // main thread; heap-10 data
    bool enabled_ = false;
    bool requested_ = false;     // StartLoad made its request (the file may still be null)
    common::LinkData table_;
};

}  // namespace main::render
