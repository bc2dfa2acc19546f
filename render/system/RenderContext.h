// Render contexts, their plug-ins (the passes) and the plug-ins' named parameters, with the pending-update queue
// that hands changed parameters to the render side.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norva::rs {

// Parameter flag bits.
inline constexpr uint32_t kParameterFloat = 0x1;     // the parameter holds a float
inline constexpr uint32_t kParameterIndirect = 0x4;  // the value lives in storage the parameter points at

class RenderContext;

// A named plug-in parameter. The value is read on the render side once the parameter is taken off the
// context's pending queue.
struct PluginParameter {
    std::string name;
    uint32_t flags = 0;
    float value = 0.0f;            // context lock: the direct storage
    float* indirect = nullptr;     // the storage of an indirect parameter (owned by its plug-in)
    bool pending = false;          // context lock: queued for the render side
    // Where the value is stored: the indirect storage when flagged so, else the direct field.
    float* Storage() { return (flags & kParameterIndirect) != 0 && indirect != nullptr ? indirect : &value; }
};

// A plug-in of a context: a name (e.g. "RenderPlugin/Render2D"), its parameters, and the plug-in file it reads
// at start-up (a path searched in the plug-in file table). Built at render-system start; main thread.
class RenderPlugin {
public:
    RenderPlugin(std::string name, std::string filePath) : name_(std::move(name)), filePath_(std::move(filePath)) {}
    RenderPlugin(const RenderPlugin&) = delete;
    RenderPlugin& operator=(const RenderPlugin&) = delete;

    // Adds a parameter (an indirect float gets storage of its own). Returns it; the plug-in owns it.
    PluginParameter* AddParameter(const std::string& name, uint32_t flags);
    // The parameter of that name, or null. Under the context's lock.
    PluginParameter* FindParameter(const char* name);

    const std::string& GetName() const { return name_; }
    const std::string& GetFilePath() const { return filePath_; }
    // Ready once the plug-in file reader has answered for its file (found or not). Main thread.
    bool IsReady() const { return ready_; }
    void SetFile(const void* data, uint64_t size) {
        fileData_ = data;
        fileSize_ = size;
        ready_ = true;
    }
    const void* GetFileData() const { return fileData_; }
    uint64_t GetFileSize() const { return fileSize_; }

private:
    std::string name_;
    std::string filePath_;
    std::vector<std::unique_ptr<PluginParameter>> parameters_;
    std::vector<std::unique_ptr<float>> indirectStorage_;
    const void* fileData_ = nullptr;  // owned by the plug-in file reader's entries
    uint64_t fileSize_ = 0;
    bool ready_ = false;
};

// A render context: a lock, its plug-ins and the parameters waiting for the render side.
class RenderContext {
public:
    explicit RenderContext(uint32_t index) : index_(index) {}
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // The context's lock, taken around parameter writes. Any thread.
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    // Adds a plug-in; the context owns it. Render-system start only.
    RenderPlugin* AddPlugin(const std::string& name, const std::string& filePath);
    // The plug-in of that name, or null. Under the lock.
    RenderPlugin* FindPlugin(const char* name);
    const std::vector<std::unique_ptr<RenderPlugin>>& GetPlugins() const { return plugins_; }

    // Queues a changed parameter for the render side (once until it is taken). Under the lock.
    void PushPendingUpdate(PluginParameter* parameter);
    // Takes the queued parameters, oldest first, clearing their pending mark. Takes the lock itself.
    std::vector<PluginParameter*> TakePendingUpdates();

    uint32_t GetIndex() const { return index_; }

private:
    uint32_t index_;
    std::mutex lock_;
    std::vector<std::unique_ptr<RenderPlugin>> plugins_;  // fixed after start
    std::vector<PluginParameter*> pending_;               // lock_
};

}  // namespace norva::rs
