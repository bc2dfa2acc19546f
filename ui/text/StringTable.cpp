// The string manager's table, the id lookups and the checked printf-style formatter.
#include "ui/text/StringTable.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"
#include "norva/thread/CriticalSection.h"

namespace menucomponent {

namespace {

using norva::heap::kHeapMenu;

using MenuString = std::basic_string<char, std::char_traits<char>, norva::heap::HeapStlAllocator<char, kHeapMenu>>;
using TextMap = std::map<uint32_t, MenuString, std::less<>,
                         norva::heap::HeapStlAllocator<std::pair<const uint32_t, MenuString>, kHeapMenu>>;

constexpr uint32_t kGroupShift = 16;
constexpr size_t kMaxFieldDigits = 3;  // width and precision: keeps one conversion's output small
constexpr std::string_view kFlagCharacters = "-+ #0";
constexpr std::string_view kLengthCharacters = "hlLqjzt";  // dropped: the argument carries its own size

std::atomic<StringManager*> gInstance{nullptr};  // written by Create/Destroy (main thread), read anywhere
std::atomic<FormatByIdHook> gFormatHook{nullptr};  // null: the string manager answers; read anywhere

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends printf(format, value) whatever its length.
template <class T>
void AppendPrintf(std::string& out, const std::string& format, T value) {
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length <= 0) return;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(out.data() + start, static_cast<size_t>(length) + 1, format.c_str(), value);
    out.resize(start + static_cast<size_t>(length));
}

// Formats one conversion with the argument; false when the argument does not fit the conversion.
bool AppendConversion(std::string& out, std::string directive, char conversion, const TextArgument& argument) {
    using Kind = TextArgument::Kind;
    switch (conversion) {
        case 'd':
        case 'i':
            if (argument.GetKind() != Kind::kInteger) return false;
            AppendPrintf(out, directive + "lld", static_cast<long long>(argument.GetInteger()));
            return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            if (argument.GetKind() != Kind::kInteger) return false;
            const int64_t value = argument.GetInteger();
            // A negative 32-bit value reads as its 32-bit pattern, as a 32-bit printf would show it.
            const uint64_t bits = value < 0 && value >= INT32_MIN ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
            AppendPrintf(out, directive + "ll" + conversion, static_cast<unsigned long long>(bits));
            return true;
        }
        case 'c':
            if (argument.GetKind() != Kind::kInteger) return false;
            AppendPrintf(out, directive + 'c', static_cast<int>(static_cast<unsigned char>(argument.GetInteger())));
            return true;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            if (argument.GetKind() == Kind::kText) return false;
            AppendPrintf(out, directive + conversion, argument.GetFloating());
            return true;
        case 's':
            if (argument.GetKind() != Kind::kText) return false;
            AppendPrintf(out, directive + 's', argument.GetText());
            return true;
        default: return false;
    }
}

bool IsArgumentConversion(char conversion) { return std::string_view("diuoxXceEfgGs").find(conversion) != std::string_view::npos; }

}  // namespace

void FormatText(std::string& out, std::string_view text, const TextArgument* arguments, uint32_t count) {
    out.clear();
    uint32_t nextArgument = 0;
    size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        if (c != '%') {
            out.push_back(c);
            ++position;
            continue;
        }
        if (position + 1 < text.size() && text[position + 1] == '%') {
            out.push_back('%');
            position += 2;
            continue;
        }
        std::string directive = "%";
        size_t cursor = position + 1;
        while (cursor < text.size() && kFlagCharacters.find(text[cursor]) != std::string_view::npos) directive += text[cursor++];
        bool fieldsFit = true;
        size_t digits = 0;
        while (cursor < text.size() && IsDigit(text[cursor])) {
            directive += text[cursor++];
            ++digits;
        }
        fieldsFit = digits <= kMaxFieldDigits;
        if (cursor < text.size() && text[cursor] == '.') {
            directive += text[cursor++];
            digits = 0;
            while (cursor < text.size() && IsDigit(text[cursor])) {
                directive += text[cursor++];
                ++digits;
            }
            fieldsFit = fieldsFit && digits <= kMaxFieldDigits;
        }
        while (cursor < text.size() && kLengthCharacters.find(text[cursor]) != std::string_view::npos) ++cursor;
        if (cursor >= text.size()) {  // a conversion cut off by the end of the text
            out.append(text.substr(position));
            break;
        }
        const char conversion = text[cursor++];
        bool written = false;
        if (IsArgumentConversion(conversion) && nextArgument < count) {
            const TextArgument& argument = arguments[nextArgument++];
            written = fieldsFit && AppendConversion(out, directive, conversion, argument);
        }
        if (!written) out.append(text.substr(position, cursor - position));
        position = cursor;
    }
}

struct StringManager::Table {
    mutable norva::thread::CriticalSection lock;
    TextMap texts;  // guarded by lock; keys are whole string ids, so a group's texts are one run
};

StringManager::StringManager() : table_(norva::heap::HeapNew<Table>(kHeapMenu)) {}

StringManager::~StringManager() { norva::heap::HeapDelete(kHeapMenu, table_); }

StringManager* StringManager::Create() {
    StringManager* existing = gInstance.load(std::memory_order_acquire);
    if (existing != nullptr) return existing;
    void* block = norva::heap::HeapAllocate(kHeapMenu, sizeof(StringManager), alignof(StringManager));
    if (block == nullptr) return nullptr;
    StringManager* manager = ::new (block) StringManager();
    if (manager->table_ == nullptr) {
        norva::heap::HeapDelete(kHeapMenu, manager);
        return nullptr;
    }
    StringManager* expected = nullptr;
    if (!gInstance.compare_exchange_strong(expected, manager, std::memory_order_acq_rel)) {
        norva::heap::HeapDelete(kHeapMenu, manager);  // another was installed meanwhile
        return expected;
    }
    return manager;
}

void StringManager::Destroy() { norva::heap::HeapDelete(kHeapMenu, gInstance.exchange(nullptr, std::memory_order_acq_rel)); }

StringManager* StringManager::GetInstance() { return gInstance.load(std::memory_order_acquire); }

bool StringManager::AddText(uint32_t id, std::string_view text) {
    norva::thread::LockGuard guard(table_->lock);
    return table_->texts.try_emplace(id, MenuString(text.data(), text.size())).second;
}

void StringManager::RemoveGroup(uint16_t group) {
    norva::thread::LockGuard guard(table_->lock);
    const uint32_t first = static_cast<uint32_t>(group) << kGroupShift;
    const uint32_t last = first | 0xFFFFu;
    table_->texts.erase(table_->texts.lower_bound(first), table_->texts.upper_bound(last));
}

bool StringManager::IsGroupLoaded(uint32_t id) const {
    norva::thread::LockGuard guard(table_->lock);
    const auto found = table_->texts.lower_bound(id & ~0xFFFFu);
    return found != table_->texts.end() && (found->first >> kGroupShift) == (id >> kGroupShift);
}

bool StringManager::CopyText(uint32_t id, std::string& out) const {
    norva::thread::LockGuard guard(table_->lock);
    const auto groupStart = table_->texts.lower_bound(id & ~0xFFFFu);
    if (groupStart == table_->texts.end() || (groupStart->first >> kGroupShift) != (id >> kGroupShift)) {
        out = kNoGroupText;
        return false;
    }
    const auto found = table_->texts.find(id);
    if (found == table_->texts.end()) {
        out = kNoEntryText;
    } else {
        out.assign(found->second.data(), found->second.size());
    }
    return true;
}

const char* StringManager::GetText(uint32_t id) const {
    norva::thread::LockGuard guard(table_->lock);
    const auto groupStart = table_->texts.lower_bound(id & ~0xFFFFu);
    if (groupStart == table_->texts.end() || (groupStart->first >> kGroupShift) != (id >> kGroupShift)) return kNoGroupText;
    const auto found = table_->texts.find(id);
    return found != table_->texts.end() ? found->second.c_str() : kNoEntryText;
}

FormatByIdHook SetFormatByIdHook(FormatByIdHook hook) { return gFormatHook.exchange(hook, std::memory_order_acq_rel); }

void FormatById(std::string& out, uint32_t id, const TextArgument* arguments, uint32_t count) {
    if (const FormatByIdHook hook = gFormatHook.load(std::memory_order_acquire); hook != nullptr) {
        hook(out, id, arguments, count);
        return;
    }
    const StringManager* manager = StringManager::GetInstance();
    std::string text;
    if (manager == nullptr || !manager->CopyText(id, text)) {
        out.clear();
        return;
    }
    FormatText(out, text, arguments, count);
}

}  // namespace menucomponent

void GetStringById(std::string& out, uint32_t id) {
    const menucomponent::StringManager* manager = menucomponent::StringManager::GetInstance();
    if (manager == nullptr) {
        out.clear();
        return;
    }
    manager->CopyText(id, out);
}
