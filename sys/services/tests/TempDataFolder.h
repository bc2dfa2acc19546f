// A scratch folder that stands in for the data folder (the asset root) for one test, with a file writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "platform/file/File.h"

namespace sys::testing {

class TempDataFolder {
public:
    TempDataFolder() {
        static std::atomic<uint32_t> serial{0};
        root_ = std::filesystem::temp_directory_path() /
                ("quorvex-data-" + std::to_string(std::random_device{}()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        pf::SetFolder(pf::Folder::kAssetRoot, root_.string());
    }
    ~TempDataFolder() {
        pf::ResetFolderTable();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    // Writes bytes to the data path (folders made as needed).
    void Write(std::string_view dataPath, std::string_view bytes) const {
        const std::filesystem::path path = root_ / std::filesystem::path(dataPath);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path Path(std::string_view dataPath) const { return root_ / std::filesystem::path(dataPath); }

private:
    std::filesystem::path root_;
};

}  // namespace sys::testing
