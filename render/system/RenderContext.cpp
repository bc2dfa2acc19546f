// Render contexts and plug-ins: parameter lookup by name and the pending-update queue.
#include "render/system/RenderContext.h"

namespace norva::rs {

PluginParameter* RenderPlugin::AddParameter(const std::string& name, uint32_t flags) {
    auto parameter = std::make_unique<PluginParameter>();
    parameter->name = name;
    parameter->flags = flags;
    if ((flags & kParameterIndirect) != 0) {
        indirectStorage_.push_back(std::make_unique<float>(0.0f));
        parameter->indirect = indirectStorage_.back().get();
    }
    parameters_.push_back(std::move(parameter));
    return parameters_.back().get();
}

PluginParameter* RenderPlugin::FindParameter(const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& parameter : parameters_) {
        if (parameter->name == name) return parameter.get();
    }
    return nullptr;
}

RenderPlugin* RenderContext::AddPlugin(const std::string& name, const std::string& filePath) {
    plugins_.push_back(std::make_unique<RenderPlugin>(name, filePath));
    return plugins_.back().get();
}

RenderPlugin* RenderContext::FindPlugin(const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& plugin : plugins_) {
        if (plugin->GetName() == name) return plugin.get();
    }
    return nullptr;
}

void RenderContext::PushPendingUpdate(PluginParameter* parameter) {
    if (parameter == nullptr || parameter->pending) return;
    parameter->pending = true;
    pending_.push_back(parameter);
}

std::vector<PluginParameter*> RenderContext::TakePendingUpdates() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<PluginParameter*> taken;
    taken.swap(pending_);
    for (PluginParameter* parameter : taken) parameter->pending = false;
    return taken;
}

}  // namespace norva::rs
