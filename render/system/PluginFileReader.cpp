// The plug-in file reader base: the entries it keeps for the plug-ins.
#include "render/system/PluginFileReader.h"

namespace norva::rs {

PluginFileReader::~PluginFileReader() = default;

void PluginFileReader::OnRegistered() {}

const PluginFileEntry& PluginFileReader::AddEntry(const std::string& name, const void* data, uint64_t size) {
    PluginFileEntry entry;
    entry.name = name;
    if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        entry.data.assign(bytes, bytes + size);
    }
    entries_.push_back(std::move(entry));
    return entries_.back();
}

}  // namespace norva::rs
