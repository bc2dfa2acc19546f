// The update host's work: options, the version list, the class-version rewrite and the files it writes.
#include "tools/qelupdate/QelUpdate.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qelupdate {
namespace {

// An entity file or version list larger than this is refused rather than read into memory.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

// One attribute value to replace: its byte range in the original text and the new text.
struct Replacement {
    size_t offset;
    size_t length;
    std::string text;
};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// A regular file only (never a pipe or device, which could block the run), read whole.
bool ReadRegularFile(const std::string& path, std::string* text) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

// A version as the engine reads a class list's "version": C base-0 syntax, a 32-bit unsigned value.
bool ParseVersion(const std::string& text, uint32_t* version) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 0);
    if (end == begin || errno == ERANGE || value > 0xFFFFFFFFull) return false;
    // A minus sign would wrap the value: no version of ours is negative.
    if (text.find('-') != std::string::npos) return false;
    *version = static_cast<uint32_t>(value);
    return true;
}

// The first version list under the data paths, else under the current folder; empty when none is readable.
std::map<std::string, uint32_t> LoadVersionList(const std::string& dataPaths) {
    std::vector<std::string> candidates;
    size_t start = 0;
    while (start <= dataPaths.size()) {
        const size_t end = std::min(dataPaths.find(';', start), dataPaths.size());
        const std::string folder = ToSlashes(dataPaths.substr(start, end - start));
        if (!folder.empty()) candidates.push_back(folder + "/" + kVersionListPath);
        start = end + 1;
    }
    candidates.push_back(kVersionListPath);
    std::map<std::string, uint32_t> versions;
    for (const std::string& candidate : candidates) {
        std::string text;
        if (ReadRegularFile(candidate, &text) && ParseVersionList(text, &versions)) return versions;
        versions.clear();
    }
    return versions;
}

// A marker name that stays inside the marker folder.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    const struct {
        const char* name;
        std::string Options::*field;
    } kOptions[] = {{"datapath", &Options::dataPaths}, {"qel", &Options::file}, {"tgt", &Options::target},
                    {"dot", &Options::marker},          {"proj", &Options::project}};
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || argument[0] != '/' || argument[1] == '/') continue;
        const size_t colon = argument.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = argument.substr(1, colon - 1);
        for (const auto& option : kOptions) {
            if (EqualsIgnoringCase(name, option.name)) options.*option.field = argument.substr(colon + 1);
        }
    }
    return options;
}

std::string ToSlashes(const std::string& path) {
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool ParseVersionList(const std::string& text, std::map<std::string, uint32_t>* versions) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        document.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    const rapidxml::xml_node<char>* root = document.first_node("versions");
    if (root == nullptr) return false;
    for (const rapidxml::xml_node<char>* entry = root->first_node("ver"); entry != nullptr;
         entry = entry->next_sibling("ver")) {
        const rapidxml::xml_attribute<char>* name = entry->first_attribute("class");
        uint32_t version = 0;
        if (name == nullptr || !ParseVersion(entry->value(), &version)) continue;
        (*versions)[name->value()] = version;
    }
    return true;
}

bool RaiseClassVersions(const std::string& text, const std::map<std::string, uint32_t>& versions,
                        std::string* updated, uint32_t* raised) {
    *raised = 0;
    // Parsed without changing the bytes, so that every value's place in the original text is known.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        document.parse<rapidxml::parse_non_destructive>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    const rapidxml::xml_node<char>* root = document.first_node("qel");
    if (root == nullptr) return false;

    std::vector<Replacement> replacements;
    const rapidxml::xml_node<char>* classes = root->first_node("classes");
    for (const rapidxml::xml_node<char>* entry = classes != nullptr ? classes->first_node("class") : nullptr;
         entry != nullptr; entry = entry->next_sibling("class")) {
        const rapidxml::xml_attribute<char>* name = entry->first_attribute("name");
        const rapidxml::xml_attribute<char>* version = entry->first_attribute("version");
        if (name == nullptr || version == nullptr) continue;
        const auto current = versions.find(std::string(name->value(), name->value_size()));
        uint32_t fileVersion = 0;
        if (current == versions.end() ||
            !ParseVersion(std::string(version->value(), version->value_size()), &fileVersion) ||
            fileVersion >= current->second) {
            continue;
        }
        replacements.push_back({static_cast<size_t>(version->value() - buffer.data()), version->value_size(),
                                std::to_string(current->second)});
    }
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.offset < b.offset; });
    updated->clear();
    size_t copied = 0;
    for (const Replacement& replacement : replacements) {
        updated->append(text, copied, replacement.offset - copied);
        updated->append(replacement.text);
        copied = replacement.offset + replacement.length;
    }
    updated->append(text, copied, std::string::npos);
    *raised = static_cast<uint32_t>(replacements.size());
    return true;
}

int Run(const Options& options) {
    if (options.file.empty()) return kExitBadOptions;
    if (!options.marker.empty() && !IsPlainFileName(options.marker)) return kExitBadOptions;
    const std::string file = ToSlashes(options.file);
    std::string text;
    if (!ReadRegularFile(file, &text)) return kExitUnreadable;
    const std::map<std::string, uint32_t> versions = LoadVersionList(options.dataPaths);
    std::string updated;
    uint32_t raised = 0;
    if (!RaiseClassVersions(text, versions, &updated, &raised)) return kExitUnreadable;
    if (raised == 0) return kExitDone;

    const std::string updatedPath = file + kUpdatedSuffix;
    if (!WriteFile(updatedPath, updated)) {
        // A partial copy must not be read; anything else in its place is not ours to remove.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(updatedPath, ignored)) std::filesystem::remove(updatedPath, ignored);
        return kExitWriteFailed;
    }
    if (options.marker.empty()) return kExitDone;
    std::error_code error;
    std::filesystem::create_directories(kMarkerFolder, error);
    if (error || !WriteFile(std::string(kMarkerFolder) + "/" + options.marker, std::string())) return kExitWriteFailed;
    return kExitDone;
}

}  // namespace qelupdate
