// The XML file reader and writer.
#include "qel/app/XmlFile.h"

#include <cstring>

#include "qel/kernel/Sleep.h"
#include "qel/value/Path.h"

namespace qel {
namespace {

constexpr uint32_t kLoadPollMs = 1;
constexpr const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr uint16_t kDefaultDevice = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------------------------
XmlFileReader::XmlFileReader(const char* path) : path_(path, kDefaultDevice) {
    path_.ResolveNativePath();
    LoadFileAsync(load_, Path(path_.nativePath.narrow.GetText()), true);
}

XmlFileReader::~XmlFileReader() = default;

bool XmlFileReader::Parse() {
    parsed_ = false;
    document_.Clear();
    if (!load_) return false;
    while (load_->GetState() == AsyncFileLoader::kStateLoading) SleepMilliseconds(kLoadPollMs);
    if (Failed(load_->GetResult())) return false;
    const bool loaded = load_->GetState() == AsyncFileLoader::kStateLoaded;
    const char* bytes = loaded ? reinterpret_cast<const char*>(load_->GetBuffer()) : "";
    const size_t size = loaded ? static_cast<size_t>(load_->GetSize()) : 0;
    parsed_ = Succeeded(document_.Parse(bytes, size));
    return parsed_;
}

XmlNode XmlFileReader::GetDocument() const { return parsed_ ? document_.GetRoot() : XmlNode(); }

Result XmlFileReader::GetLoadResult() const { return load_ ? load_->GetResult() : kResultFailed; }

// ---------------------------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------------------------
XmlFileWriter::XmlFileWriter(const char* path) {
    fio::PathSpec pathSpec(path, kDefaultDevice);
    pathSpec.ResolveNativePath();
    const char* native = pathSpec.nativePath.narrow.GetText();
    if (native == nullptr || native[0] == '\0' || std::strlen(native) >= kMaxNativePath) return;
    if (file_.Open(native, pf::kFileAccessWrite, pf::FileDisposition::kCreateAlways) != pf::FileError::kNone) return;
    hasRoot_ = true;
}

XmlFileWriter::~XmlFileWriter() = default;

XmlNode XmlFileWriter::GetRoot() const { return hasRoot_ ? document_.GetRoot() : XmlNode(); }

bool XmlFileWriter::Save() {
    if (!hasRoot_ || !file_.IsOpen()) return false;
    const std::string elements = document_.Print();
    if (elements.empty()) return false;
    std::string text(kDeclaration);
    text += elements;
    size_t written = 0;
    const bool wrote = file_.Write(text.data(), text.size(), &written) == pf::FileError::kNone;
    const bool closed = file_.Close() == pf::FileError::kNone;
    return wrote && closed;
}

}  // namespace qel
