// Tests of the serialization name constants and start-up registrations, and of the XML node helpers the entity
// formats read and write through.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qel/serial/EnumRegistry.h"
#include "qel/serial/XmlName.h"
#include "qel/serial/XmlNode.h"

namespace qel {
namespace {

TEST(SerialNames, ContainerKindKIsEntryEighteenPlusK) {
    const char* const names[] = {"StaticArray", "DynamicArray", "StringMap", "List"};
    for (int32_t kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(GetContainerXmlName(kind), GetXmlName(18 + static_cast<uint32_t>(kind)));
        EXPECT_STREQ(GetContainerXmlName(kind).GetText(), names[kind]);
        EXPECT_EQ(FindContainerXmlName(names[kind]), kind);
    }
    EXPECT_EQ(GetContainerXmlName(4), String::GetEmptyStatic());
    EXPECT_EQ(GetContainerXmlName(-1), String::GetEmptyStatic());
    EXPECT_EQ(FindContainerXmlName("staticarray"), -1);
    EXPECT_EQ(FindContainerXmlName(""), -1);
    EXPECT_EQ(FindContainerXmlName(nullptr), -1);
    EXPECT_EQ(GetSerializerName(0), GetXmlName(0));
}

TEST(SerialNames, TheStartUpTableReadsItsNamesAndSettingOutsideItChangesNothing) {
    EXPECT_STREQ(GetXmlName(0).GetText(), "classes");
    EXPECT_STREQ(GetXmlName(24).GetText(), "Class");
    SetXmlName(25, "nothing");
    SetXmlName(UINT32_MAX, "nothing");
    EXPECT_EQ(GetXmlName(25), String::GetEmptyStatic());
    // Setting an entry to its own text keeps it (the start-up initialiser does exactly that).
    SetXmlName(13, "value");
    EXPECT_EQ(GetXmlName(13), String("value"));
}

TEST(SerialNames, TheOtherConstants) {
    const char* const texts[] = {"DataSetReference", "referenceFilePath", "", "qel.Vector3",
                                 "qel.Vector4",      "qel.Quat",          "qel.Matrix3", "qel.Matrix4"};
    static_assert(std::size(texts) == kSerialNameConstantCount);
    for (uint32_t i = 0; i < kSerialNameConstantCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(GetSerialName(i).GetText(), texts[i]);
        EXPECT_EQ(GetSerialName(i).GetId(), MakeStringId(texts[i]));
    }
    EXPECT_EQ(GetSerialName(kSerialNameConstantCount), String::GetEmptyStatic());
}

TEST(SerialNames, TheEnumRegistryStartsWithRoomForSixteenAndGrows) {
    EXPECT_GE(GetEnumRegistryCapacity(), 16u);
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(RegisterEnumInfo(0, String::Format("SerialNamesEnum%d", i), 1), nullptr);
    }
    EXPECT_GE(GetEnumRegistryCapacity(), 40u);
    EXPECT_NE(FindEnumInfo(String("SerialNamesEnum39")), nullptr);
}

TEST(XmlNodeHelpers, LookupsByNameLengthAndCase) {
    XmlDocument document;
    const std::string text = "<r>text<Entity a=\"1\" Addr=\"2\" empty=\"\"/><entityX/><entity/></r>";
    ASSERT_EQ(document.Parse(text.data(), text.size()), kResultOk);
    const XmlNode root = document.FirstChild("r");
    // With no name: the first child element (the text before it is no element).
    EXPECT_STREQ(root.FindChild(nullptr).GetName(), "Entity");
    EXPECT_STREQ(root.FindChild("entity").GetName(), "entity");              // case-sensitive by default
    EXPECT_STREQ(root.FindChild("entity", 0, false).GetName(), "Entity");    // either case
    EXPECT_STREQ(root.FindChild("entityXYZ", 7).GetName(), "entityX");       // only the first 7 characters
    EXPECT_FALSE(root.FindChild("missing"));
    const XmlNode entity = root.FindChild("Entity");
    EXPECT_STREQ(entity.FindAttribute("addr", 0, false).GetValue(), "2");
    EXPECT_FALSE(entity.FindAttribute("addr"));
    EXPECT_STREQ(entity.FindAttribute("Addr").GetName(), "Addr");
    EXPECT_STREQ(entity.GetAttributeText("empty"), "");  // present without text: "", not null
    EXPECT_EQ(entity.GetAttributeText("absent"), nullptr);
    EXPECT_FALSE(XmlNode().FindAttribute("a"));
    EXPECT_EQ(XmlNode().GetAttributeText("a"), nullptr);
}

TEST(XmlNodeHelpers, NumberGettersConvertLikeTheCLibraryAndLeaveAbsentOutputsAlone) {
    XmlDocument document;
    const std::string text = "<a hex=\"0x10\" oct=\"010\" word=\"abc\" big=\"18446744073709551615\" d=\"-2.5\" "
                             "over=\"4294967296\" empty=\"\"/>";
    ASSERT_EQ(document.Parse(text.data(), text.size()), kResultOk);
    const XmlNode a = document.FirstChild("a");
    struct Case {
        const char* name;
        int32_t asInt;
        uint32_t asUInt;
    };
    const Case cases[] = {{"hex", 16, 16}, {"oct", 8, 8}, {"word", 0, 0}, {"over", INT32_MAX, UINT32_MAX},
                          {"empty", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t asInt = -7;
        uint32_t asUInt = 7;
        EXPECT_STREQ(a.GetAttributeInt(asInt, c.name), a.GetAttributeText(c.name));
        EXPECT_STREQ(a.GetAttributeUInt(asUInt, c.name), a.GetAttributeText(c.name));
        EXPECT_EQ(asInt, c.asInt);
        EXPECT_EQ(asUInt, c.asUInt);
    }
    uint64_t big = 0;
    EXPECT_NE(a.GetAttributeUInt64(big, "big"), nullptr);
    EXPECT_EQ(big, UINT64_MAX);
    double d = 0;
    EXPECT_NE(a.GetAttributeDouble(d, "d"), nullptr);
    EXPECT_EQ(d, -2.5);
    int32_t untouched = 42;
    uint32_t untouchedU = 42;
    uint64_t untouched64 = 42;
    double untouchedD = 4.2;
    EXPECT_EQ(a.GetAttributeInt(untouched, "absent"), nullptr);
    EXPECT_EQ(a.GetAttributeUInt(untouchedU, "absent"), nullptr);
    EXPECT_EQ(a.GetAttributeUInt64(untouched64, "absent"), nullptr);
    EXPECT_EQ(a.GetAttributeDouble(untouchedD, "absent"), nullptr);
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(untouchedU, 42u);
    EXPECT_EQ(untouched64, 42u);
    EXPECT_EQ(untouchedD, 4.2);
}

TEST(XmlNodeHelpers, WritersTakeLengthsReturnTheirAttributeAndKeepOrder) {
    XmlDocument document;
    const XmlNode root = document.AppendChild("root");
    const XmlAttribute cut = root.AddAttribute("nameXX", "valueYY", 4, 5, true, true);
    EXPECT_STREQ(cut.GetName(), "name");
    EXPECT_STREQ(cut.GetValue(), "value");
    const XmlAttribute hex = root.AddIntAttribute("hex", 255, 16);
    EXPECT_STREQ(hex.GetValue(), "0xff");
    EXPECT_STREQ(root.AddIntAttribute("zero", 255, 0).GetValue(), "255");
    EXPECT_STREQ(root.AddDoubleAttribute("dd", 1234.5, 1, true).GetValue(), "1234.500000");
    root.AddStringAttribute(String("s"), String(""));
    root.AddAttribute("lit", "static", false, false);
    root.SetText(String("pooled"));
    root.SetText(String(""));  // the second text replaces the first
    EXPECT_EQ(document.Print(),
              "<root name=\"value\" hex=\"0xff\" zero=\"255\" d=\"1234.500000\" s=\"\" lit=\"static\"/>\n");
    // Nothing is added to a handle outside a document.
    EXPECT_FALSE(XmlNode().AddAttribute("a", "b"));
    EXPECT_FALSE(XmlNode().AddIntAttribute("a", 1));
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

// Each setter's text against the C library's formatting of the specified form.
TEST(XmlNodeHelpers, TextFormsOfTheNumberSetters) {
    struct Case {
        void (*set)(XmlNode);
        std::string expected;
    };
    const Case cases[] = {
        {[](XmlNode n) { n.SetIntText(INT32_MIN); }, Printf("%d", INT32_MIN)},
        {[](XmlNode n) { n.SetUIntText(0xdeadbeef, 16); }, Printf("0x%x", 0xdeadbeefu)},
        {[](XmlNode n) { n.SetUIntText(0xdeadbeef, 10); }, Printf("%u", 0xdeadbeefu)},
        {[](XmlNode n) { n.SetInt64Text(INT64_MIN); }, Printf("%lld", static_cast<long long>(INT64_MIN))},
        {[](XmlNode n) { n.SetUInt64Text(0x123456789abcdefull, 16); }, Printf("0x%llx", 0x123456789abcdefull)},
        {[](XmlNode n) { n.SetUInt64Text(1234567890123ull, 10); }, Printf("%llu", 1234567890123ull)},
        {[](XmlNode n) { n.SetDoubleText(1e20); }, Printf("%f", 1e20)},
        {[](XmlNode n) { n.SetDoubleText(-0.0000004); }, Printf("%f", -0.0000004)},
        {[](XmlNode n) { n.AddIntAttribute("a", -1, 16); }, Printf("0x%x", 0xffffffffu)},
        {[](XmlNode n) { n.AddDoubleAttribute("a", 0.1); }, Printf("%f", 0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        XmlDocument document;
        const XmlNode element = document.AppendChild("v");
        c.set(element);
        const char* text = element.GetAttributeText("a");
        EXPECT_EQ(std::string(text != nullptr ? text : element.GetText()), c.expected);
    }
}

TEST(XmlNodeHelpers, InPlaceParsingUsesTheCallersBuffer) {
    std::string text = "<a b=\"1\"><c>text</c></a>";
    XmlDocument document;
    ASSERT_EQ(document.ParseInPlace(text.data(), text.size()), kResultOk) << document.GetError();
    const XmlNode c = document.FirstChild("a").FindChild("c");
    EXPECT_STREQ(c.GetText(), "text");
    EXPECT_GE(c.GetText(), text.data());  // no copy: the texts lie in the caller's buffer
    EXPECT_LT(c.GetText(), text.data() + text.size());

    std::string unterminated = "<a/>xx";
    EXPECT_EQ(document.ParseInPlace(unterminated.data(), 4), XmlDocument::kResultNotWellFormed);
    std::string broken = "<a><b></a>";
    EXPECT_EQ(document.ParseInPlace(broken.data(), broken.size()), XmlDocument::kResultNotWellFormed);
    EXPECT_FALSE(document.FirstChild("a"));
}

}  // namespace
}  // namespace qel
