// XML element handles and documents over RapidXml: lookups, number readers, writers and the printer.
#include "qel/serial/XmlNode.h"

#include <rapidxml/rapidxml.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qel/kernel/Allocator.h"
#include "qel/string/Format.h"

namespace qel {
namespace {

using Document = rapidxml::xml_document<char>;
using Attribute = rapidxml::xml_attribute<char>;

// Malformed input is a result, never a crash: closing tags must match their elements.
constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;

// The pool's blocks come from the engine allocator; RapidXml needs a failed allocation to throw.
void* AllocatePoolBlock(std::size_t size) {
    void* block = AllocateDefault(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void FreePoolBlock(void* block) { Free(block); }

bool IsElement(const XmlNode::Node* node) { return node->type() == rapidxml::node_element; }

Document* DocumentOf(const XmlNode::Node* node) { return node != nullptr ? node->document() : nullptr; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The magnitude strtoul reads after a sign, and the sign: the C library's radix-0 rules, with the magnitude
// clamped to UINT64_MAX. False when the text holds no number (then the result is 0).
bool ReadMagnitude(const char* text, bool& negative, uint64_t& magnitude) {
    negative = false;
    magnitude = 0;
    if (text == nullptr) return false;
    while (IsBlank(*text)) ++text;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // strtoull would skip blanks and take a second sign here; after a sign the C library takes neither.
    if (IsBlank(*text) || *text == '+' || *text == '-') return false;
    char* end = nullptr;
    errno = 0;
    magnitude = std::strtoull(text, &end, 0);
    if (end == text) {
        magnitude = 0;
        return false;
    }
    if (errno == ERANGE) magnitude = UINT64_MAX;
    return true;
}

// Deeper nesting than this is refused before parsing: the parser recurses once per level, and a file nested
// deeply enough would exhaust the stack. Entity files nest fewer than ten levels.
constexpr size_t kMaximumDepth = 1000;

// The position just past the first occurrence of terminator at or after at, or the end.
size_t SkipPast(const char* text, size_t length, size_t at, const char* terminator) {
    const size_t terminatorLength = std::strlen(terminator);
    for (; at + terminatorLength <= length; ++at) {
        if (std::memcmp(text + at, terminator, terminatorLength) == 0) return at + terminatorLength;
    }
    return length;
}

// Whether the elements of text nest deeper than kMaximumDepth; where the limit is passed goes to offset.
// Comments, CDATA, declarations and quoted attribute values are skipped, so only tags count.
bool NestsTooDeeply(const char* text, size_t length, size_t& offset) {
    size_t depth = 0;
    size_t at = 0;
    while (at < length) {
        const char* open = static_cast<const char*>(std::memchr(text + at, '<', length - at));
        if (open == nullptr) break;
        at = static_cast<size_t>(open - text);
        const size_t rest = length - at;
        if (rest >= 4 && std::memcmp(open, "<!--", 4) == 0) {
            at = SkipPast(text, length, at + 4, "-->");
        } else if (rest >= 9 && std::memcmp(open, "<![CDATA[", 9) == 0) {
            at = SkipPast(text, length, at + 9, "]]>");
        } else if (rest >= 2 && (open[1] == '?' || open[1] == '!')) {
            at = SkipPast(text, length, at + 2, ">");
        } else if (rest >= 2 && open[1] == '/') {
            if (depth > 0) --depth;
            at = SkipPast(text, length, at + 2, ">");
        } else {
            // A start tag: find its end outside quoted values, then see whether it closes itself.
            char quote = 0;
            size_t end = at + 1;
            for (; end < length; ++end) {
                const char c = text[end];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool selfClosing = end < length && text[end - 1] == '/';
            if (!selfClosing && ++depth > kMaximumDepth) {
                offset = at;
                return true;
            }
            at = end + 1;
        }
    }
    return false;
}

void AppendEscaped(std::string& out, const char* text, size_t length, bool attribute) {
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                } else {
                    out += c;
                }
                break;
            default: out += c; break;
        }
    }
}

void PrintElement(std::string& out, const XmlNode::Node* node, size_t depth) {
    out.append(depth, '\t');
    out += '<';
    out.append(node->name(), node->name_size());
    for (const Attribute* attribute = node->first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
        out += ' ';
        out.append(attribute->name(), attribute->name_size());
        out += "=\"";
        AppendEscaped(out, attribute->value(), attribute->value_size(), true);
        out += '"';
    }
    const XmlNode::Node* child = node->first_node();
    while (child != nullptr && !IsElement(child)) child = child->next_sibling();
    if (child == nullptr && node->value_size() == 0) {
        out += "/>\n";
        return;
    }
    out += '>';
    AppendEscaped(out, node->value(), node->value_size(), false);
    if (child != nullptr) {
        out += '\n';
        for (; child != nullptr; child = child->next_sibling()) {
            if (IsElement(child)) PrintElement(out, child, depth + 1);
        }
        out.append(depth, '\t');
    }
    out += "</";
    out.append(node->name(), node->name_size());
    out += ">\n";
}

}  // namespace

// ---- 32-bit conversions ----

int32_t ParseLong32(const char* text) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadMagnitude(text, negative, magnitude)) return 0;
    if (negative) {
        return magnitude > static_cast<uint64_t>(INT32_MAX) + 1 ? INT32_MIN
                                                                : static_cast<int32_t>(0 - static_cast<int64_t>(magnitude));
    }
    return magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(magnitude);
}

uint32_t ParseULong32(const char* text) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadMagnitude(text, negative, magnitude)) return 0;
    if (magnitude > UINT32_MAX) return UINT32_MAX;
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

// ---- attributes ----

const char* XmlAttribute::GetName() const { return attribute_ != nullptr ? attribute_->name() : ""; }

const char* XmlAttribute::GetValue() const { return attribute_ != nullptr ? attribute_->value() : ""; }

// ---- reading ----

const char* XmlNode::GetName() const { return node_ != nullptr ? node_->name() : ""; }

XmlNode XmlNode::FindChild(const char* name, size_t nameLength, bool caseSensitive) const {
    if (node_ == nullptr) return XmlNode();
    if (name != nullptr && nameLength == 0) nameLength = std::strlen(name);
    Node* child = node_->first_node(name, nameLength, caseSensitive);
    // Without a name RapidXml also answers text nodes; with one, text nodes (which have empty names) never match.
    while (child != nullptr && !IsElement(child)) child = child->next_sibling(name, nameLength, caseSensitive);
    return XmlNode(child);
}

XmlAttribute XmlNode::FindAttribute(const char* name, size_t nameLength, bool caseSensitive) const {
    if (node_ == nullptr || name == nullptr) return XmlAttribute();
    if (nameLength == 0) nameLength = std::strlen(name);
    return XmlAttribute(node_->first_attribute(name, nameLength, caseSensitive));
}

const char* XmlNode::GetAttributeText(const char* name, size_t nameLength, bool caseSensitive) const {
    const XmlAttribute attribute = FindAttribute(name, nameLength, caseSensitive);
    return attribute ? attribute.GetValue() : nullptr;
}

const char* XmlNode::GetAttributeInt(int32_t& out, const char* name, size_t nameLength, bool caseSensitive) const {
    const char* text = GetAttributeText(name, nameLength, caseSensitive);
    if (text != nullptr) out = ParseLong32(text);
    return text;
}

const char* XmlNode::GetAttributeUInt(uint32_t& out, const char* name, size_t nameLength, bool caseSensitive) const {
    const char* text = GetAttributeText(name, nameLength, caseSensitive);
    if (text != nullptr) out = ParseULong32(text);
    return text;
}

const char* XmlNode::GetAttributeDouble(double& out, const char* name, size_t nameLength,
                                        bool caseSensitive) const {
    const char* text = GetAttributeText(name, nameLength, caseSensitive);
    if (text != nullptr) out = std::atof(text);
    return text;
}

const char* XmlNode::GetAttributeUInt64(uint64_t& out, const char* name, size_t nameLength,
                                        bool caseSensitive) const {
    const char* text = GetAttributeText(name, nameLength, caseSensitive);
    if (text != nullptr) out = ParseUInt64(text, 0);
    return text;
}

XmlNode XmlNode::FirstChild(const char* name) const {
    if (node_ == nullptr || name == nullptr) return XmlNode();
    // Text nodes have empty names, so a non-empty name finds elements only.
    Node* child = node_->first_node(name, std::strlen(name), true);
    while (child != nullptr && !IsElement(child)) child = child->next_sibling(name, std::strlen(name), true);
    return XmlNode(child);
}

XmlNode XmlNode::NextSibling() const {
    if (node_ == nullptr) return XmlNode();
    Node* sibling = node_->next_sibling();
    while (sibling != nullptr && !IsElement(sibling)) sibling = sibling->next_sibling();
    return XmlNode(sibling);
}

const char* XmlNode::GetText() const { return node_ != nullptr ? node_->value() : ""; }

const char* XmlNode::GetAttribute(const char* name) const {
    if (node_ == nullptr || name == nullptr) return nullptr;
    const Attribute* attribute = node_->first_attribute(name, std::strlen(name), true);
    return attribute != nullptr ? attribute->value() : nullptr;
}

const char* XmlNode::ReadAttributeDouble(double& out, const char* name) const {
    const char* text = GetAttribute(name);
    if (text != nullptr) out = std::atof(text);
    return text;
}

const char* XmlNode::ReadAttributeInt32(int32_t& out, const char* name) const {
    const char* text = GetAttribute(name);
    if (text != nullptr) out = ParseLong32(text);
    return text;
}

const char* XmlNode::ReadAttributeUInt32(uint32_t& out, const char* name) const {
    const char* text = GetAttribute(name);
    if (text != nullptr) out = ParseULong32(text);
    return text;
}

const char* XmlNode::ReadAttributeUInt64(uint64_t& out, const char* name) const {
    const char* text = GetAttribute(name);
    if (text != nullptr) out = ParseUInt64(text, 0);
    return text;
}

// ---- writing ----

const char* XmlNode::CopyText(XmlNode node, const char* text, size_t& length) {
    Document* document = DocumentOf(node.node_);
    if (document == nullptr) return nullptr;
    if (text == nullptr) {
        length = 0;
        return "";
    }
    if (length == 0) length = std::strlen(text);
    char* copy = document->allocate_string(nullptr, length + 1);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

XmlNode XmlNode::AppendChild(const char* name) const {
    Document* document = DocumentOf(node_);
    if (document == nullptr) return XmlNode();
    size_t nameLength = 0;
    const char* copiedName = CopyText(*this, name, nameLength);
    Node* child = document->allocate_node(rapidxml::node_element, copiedName, nullptr, nameLength, 0);
    node_->append_node(child);
    return XmlNode(child);
}

XmlAttribute XmlNode::AddAttribute(const char* name, const char* value, bool copyName, bool copyValue) const {
    return AddAttribute(name, value, 0, 0, copyName, copyValue);
}

XmlAttribute XmlNode::AddAttribute(const char* name, const char* value, size_t nameLength, size_t valueLength,
                                   bool copyName, bool copyValue) const {
    Document* document = DocumentOf(node_);
    if (document == nullptr) return XmlAttribute();
    if (copyName) {
        name = CopyText(*this, name, nameLength);
    } else if (name == nullptr) {
        name = "";
        nameLength = 0;
    } else if (nameLength == 0) {
        nameLength = std::strlen(name);
    }
    if (copyValue) {
        value = CopyText(*this, value, valueLength);
    } else if (value == nullptr) {
        value = "";
        valueLength = 0;
    } else if (valueLength == 0) {
        valueLength = std::strlen(value);
    }
    Attribute* attribute = document->allocate_attribute(name, value, nameLength, valueLength);
    node_->append_attribute(attribute);
    return XmlAttribute(attribute);
}

XmlAttribute XmlNode::AddIntAttribute(const char* name, int32_t value, int32_t radix) const {
    char buffer[kAttributeNumberSize];
    if (radix == 16) {
        FormatString(buffer, sizeof(buffer), "0x%x", static_cast<uint32_t>(value));
    } else {
        FormatString(buffer, sizeof(buffer), "%d", value);
    }
    return AddAttribute(name, buffer, 0, 0, true, true);
}

XmlAttribute XmlNode::AddDoubleAttribute(const char* name, double value, size_t nameLength, bool copyName) const {
    char buffer[kAttributeNumberSize];
    FormatDouble(buffer, sizeof(buffer), value);
    return AddAttribute(name, buffer, nameLength, 0, copyName, true);
}

XmlAttribute XmlNode::AddFloatAttribute(const char* name, double value, bool copyName) const {
    return AddDoubleAttribute(name, value, 0, copyName);
}

XmlAttribute XmlNode::AddStringAttribute(const String& name, const String& value) const {
    Document* document = DocumentOf(node_);
    if (document == nullptr) return XmlAttribute();
    Attribute* attribute =
        document->allocate_attribute(name.GetText(), value.GetText(), name.GetLength(), value.GetLength());
    node_->append_attribute(attribute);
    return XmlAttribute(attribute);
}

void XmlNode::SetText(const char* text, size_t length, bool copy) const {
    if (node_ == nullptr) return;
    if (copy) {
        text = CopyText(*this, text, length);
        if (text == nullptr) return;
    } else if (text == nullptr) {
        text = "";
        length = 0;
    } else if (length == 0) {
        length = std::strlen(text);
    }
    node_->value(text, length);
}

void XmlNode::SetText(const String& text) const {
    if (node_ == nullptr) return;
    // Referenced with its own length: an empty String keeps length 0 instead of being measured.
    node_->value(text.GetText(), text.GetLength());
}

void XmlNode::SetStringText(const String& text) const { SetText(text); }

void XmlNode::SetIntText(int32_t value) const {
    char buffer[kTextNumberSize];
    FormatString(buffer, sizeof(buffer), "%d", value);
    SetText(buffer, 0, true);
}

void XmlNode::SetUIntText(uint32_t value, int32_t radix) const {
    char buffer[kTextNumberSize];
    FormatString(buffer, sizeof(buffer), radix == 16 ? "0x%x" : "%u", value);
    SetText(buffer, 0, true);
}

void XmlNode::SetInt64Text(int64_t value) const {
    char buffer[kTextNumberSize];
    FormatInt64(buffer, sizeof(buffer), value);
    SetText(buffer, 0, true);
}

void XmlNode::SetUInt64Text(uint64_t value, int32_t radix) const {
    char buffer[kTextNumberSize];
    if (radix == 16) {
        FormatHex64(buffer, sizeof(buffer), value);
    } else {
        FormatUInt64(buffer, sizeof(buffer), value);
    }
    SetText(buffer, 0, true);
}

void XmlNode::SetDoubleText(double value) const {
    char buffer[kTextDoubleSize];
    FormatDouble(buffer, sizeof(buffer), value);
    SetText(buffer, 0, true);
}

// ---- documents ----

XmlDocument::XmlDocument() {
    void* block = Allocate(sizeof(Document), alignof(Document));
    if (block == nullptr) throw std::bad_alloc();
    document_ = ::new (block) Document();
    document_->set_allocator(&AllocatePoolBlock, &FreePoolBlock);
    root_ = document_;
}

XmlDocument::~XmlDocument() {
    document_->~Document();
    Free(document_);
}

Result XmlDocument::Parse(const char* text, size_t length) {
    Clear();
    error_ = "";
    errorOffset_ = 0;
    if (NestsTooDeeply(text, length, errorOffset_)) {
        error_ = "elements nested too deeply";
        return kResultNotWellFormed;
    }
    char* copy = nullptr;
    try {
        // RapidXml parses in place and reads up to a NUL: it gets a terminated copy kept in the pool.
        copy = document_->allocate_string(nullptr, length + 1);
        if (length > 0) std::memcpy(copy, text, length);
        copy[length] = '\0';
        document_->parse<kParseFlags>(copy);
        return kResultOk;
    } catch (const rapidxml::parse_error& failure) {
        error_ = failure.what();
        const char* where = failure.where<char>();
        errorOffset_ = where != nullptr && copy != nullptr ? static_cast<size_t>(where - copy) : 0;
    } catch (const std::bad_alloc&) {
        error_ = "out of memory";
    }
    Clear();
    return kResultNotWellFormed;
}

Result XmlDocument::ParseInPlace(char* text, size_t length) {
    Clear();
    error_ = "";
    errorOffset_ = 0;
    if (text == nullptr || text[length] != '\0') {
        error_ = "the text is not terminated";
        return kResultNotWellFormed;
    }
    if (NestsTooDeeply(text, length, errorOffset_)) {
        error_ = "elements nested too deeply";
        return kResultNotWellFormed;
    }
    try {
        document_->parse<kParseFlags>(text);
        return kResultOk;
    } catch (const rapidxml::parse_error& failure) {
        error_ = failure.what();
        const char* where = failure.where<char>();
        errorOffset_ = where != nullptr ? static_cast<size_t>(where - text) : 0;
    } catch (const std::bad_alloc&) {
        error_ = "out of memory";
    }
    Clear();
    return kResultNotWellFormed;
}

void XmlDocument::Clear() { document_->clear(); }

std::string XmlDocument::Print() const {
    std::string out;
    for (const XmlNode::Node* node = root_->first_node(); node != nullptr; node = node->next_sibling()) {
        if (IsElement(node)) PrintElement(out, node, 0);
    }
    return out;
}

}  // namespace qel
