// The render system's plug-in file reader: the host-supplied source of the plug-ins' start-up files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norva::rs {

// One plug-in file the reader handed out: its name and a copy of its data (the reader's own).
struct PluginFileEntry {
    std::string name;
    std::vector<uint8_t> data;
};

// The host derives from this. The render system owns the registered reader (deleted at Finalize) and drives
// it from its frame on the main thread: StartLoad until it answers true, then PollLoad until IsLoaded, then
// FindPluginFile for each plug-in's file path, then ReleaseFile.
class PluginFileReader {
public:
    PluginFileReader() = default;
    PluginFileReader(const PluginFileReader&) = delete;
    PluginFileReader& operator=(const PluginFileReader&) = delete;
    // Releases every entry (its name and data).
    virtual ~PluginFileReader();

    // Told when the reader is registered. Does nothing in the base.
    virtual void OnRegistered();
    // Advances the load; marks the reader loaded (MarkLoaded) once its data is in.
    virtual void PollLoad() = 0;
    // The data of the plug-in file for path and its size; null and 0 when there is none. Valid until
    // ReleaseFile.
    virtual void FindPluginFile(const char* path, const void** data, uint64_t* size) = 0;
    // Starts the load: false while the host does not allow it yet.
    virtual bool StartLoad() = 0;
    // Lets go of the loaded data once every plug-in has its copy.
    virtual void ReleaseFile() = 0;
    // Called once a frame after the load; nothing in the base.
    virtual void OnIdle() {}

    bool IsLoaded() const { return loaded_; }
    // Copies data under name into the reader's entries; returns the entry (the reader owns it).
    const PluginFileEntry& AddEntry(const std::string& name, const void* data, uint64_t size);
    const std::vector<PluginFileEntry>& GetEntries() const { return entries_; }

protected:
    void MarkLoaded() { loaded_ = true; }

private:
    bool loaded_ = false;  // main thread only
    std::vector<PluginFileEntry> entries_;
};

}  // namespace norva::rs
