// Tests of the XML entity format: the written document's shape, the round trip of the fixture set, the formatter
// choice and the read rules.
#include "qel/serial/XmlEntityFormatter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qel/entity/EntityProperties.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/BinaryEntityFormatter.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlNode.h"
#include "qel/serial/tests/SerialFixture.h"

namespace qel::test {
namespace {

// Every test reads with an updater of its own, so that no file goes to the project's.
class XmlEntityFormat : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSerialFixture();
        updater_.SetUp(Path("xml-format-test"), Path((folder_.PathOf("data") + "/").c_str()), Path(""));
        previous_ = SetEntityUpdaterForLoads(&updater_);
    }
    void TearDown() override { SetEntityUpdaterForLoads(previous_); }

    // Writes the entities (with everything they hold) to name; the file's path.
    std::string WriteSet(const std::vector<Entity*>& entities, const char* name) {
        EntitySerializer writer;
        for (Entity* entity : entities) EXPECT_EQ(writer.AddEntity(entity), kResultOk);
        const std::string path = folder_.PathOf(name);
        EXPECT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
        return path;
    }

    // The root element of the file's text, parsed into document.
    static XmlNode ParseFile(XmlDocument& document, const std::string& text) {
        EXPECT_EQ(document.Parse(text.data(), text.size()), kResultOk) << document.GetError();
        return document.FirstChild("qel");
    }

    TemporaryFolder folder_;
    EntityUpdater updater_;
    EntityUpdater* previous_ = nullptr;
};

std::vector<std::string> ChildNames(XmlNode parent, const char* attribute) {
    std::vector<std::string> names;
    for (XmlNode child = parent.FindChild(nullptr); child; child = child.NextSibling()) {
        const char* text = child.GetAttributeText(attribute);
        names.push_back(text != nullptr ? text : "-");
    }
    return names;
}

std::vector<std::string> ValueTexts(XmlNode property) {
    std::vector<std::string> texts;
    for (XmlNode value = property.FindChild("value"); value; value = value.NextSibling()) texts.push_back(value.GetText());
    return texts;
}

XmlNode PropertyNamed(XmlNode entity, const char* group, const char* name) {
    for (XmlNode property = entity.FindChild(group).FindChild("property"); property; property = property.NextSibling()) {
        if (std::strcmp(property.GetAttributeText("name"), name) == 0) return property;
    }
    return XmlNode();
}

TEST_F(XmlEntityFormat, TheWrittenDocumentHasTheFormatsShape) {
    const SerialTree tree = MakeSerialTree();
    const std::string text = TemporaryFolder::Read(WriteSet({tree.root.Get()}, "tree.qel2"));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("<qel formatVersion=\"2\" fileVersion=\"0\">"), std::string::npos);

    XmlDocument document;
    const XmlNode root = ParseFile(document, text);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.FindChild(nullptr).GetName(), "classes");
    EXPECT_STREQ(root.FindChild(nullptr).NextSibling().GetName(), "entities");

    // Each class once, each followed by its super classes up to one listed already; the root class has no super.
    const XmlNode classes = root.FindChild("classes");
    EXPECT_EQ(ChildNames(classes, "name"),
              (std::vector<std::string>{"SerialFixtureNode", "SerialFixtureBase", "Entity"}));
    EXPECT_EQ(ChildNames(classes, "super"), (std::vector<std::string>{"SerialFixtureBase", "Entity", "-"}));
    EXPECT_EQ(ChildNames(classes, "version"), (std::vector<std::string>{"3", "1", "1"}));

    // Depth first from the root, the shared child once at its first visit; addr is the list position plus 1.
    const XmlNode entities = root.FindChild("entities");
    EXPECT_EQ(ChildNames(entities, "addr"),
              (std::vector<std::string>{"0x00000001", "0x00000002", "0x00000003", "0x00000004", "0x00000005"}));
    const XmlNode first = entities.FindChild("entity");
    const std::string id = first.GetAttributeText("id");
    char expectedId[32];
    std::snprintf(expectedId, sizeof(expectedId), "0x%llx",
                  static_cast<unsigned long long>(tree.root->GetHandler()->GetId()));
    EXPECT_EQ(id, expectedId);
    EXPECT_EQ(ChildNames(first.FindChild("staticProperties"), "name"),
              (std::vector<std::string>{"scriptClassName", "baseValue", "label", "children", "parent", "link", "file",
                                        "kind", "roles", "rating"}));  // the accessor-only "labelLength" is left out
    EXPECT_TRUE(first.FindChild("dynamicProperties"));
    EXPECT_FALSE(first.FindChild("dynamicProperties").FindChild(nullptr));

    // References carry tokens: root -> a (2), b (5); c's parent handle -> a; a null handle -> 0.
    EXPECT_EQ(ValueTexts(PropertyNamed(first, "staticProperties", "children")),
              (std::vector<std::string>{"0x00000002", "0x00000005"}));
    EXPECT_EQ(ValueTexts(PropertyNamed(first, "staticProperties", "parent")),
              (std::vector<std::string>{"0x00000000"}));
    const XmlNode third = first.NextSibling().NextSibling();
    EXPECT_EQ(ValueTexts(PropertyNamed(third, "staticProperties", "parent")), (std::vector<std::string>{"0x00000002"}));
    const XmlNode link = PropertyNamed(third, "staticProperties", "link").FindChild("value");
    EXPECT_STREQ(link.GetText(), "0x00000001");
    EXPECT_STREQ(link.GetAttributeText("packagePath"), "/pkg/main");
    EXPECT_STREQ(PropertyNamed(third, "staticProperties", "kind").FindChild("value").GetText(), "Striker");
    EXPECT_EQ(ValueTexts(PropertyNamed(third, "dynamicProperties", "marks")), (std::vector<std::string>{"0x00000004"}));
    EXPECT_STREQ(PropertyNamed(third, "dynamicProperties", "marks").GetAttributeText("container"), "DynamicArray");
}

TEST_F(XmlEntityFormat, ClassesAreListedOnceAndTheSuperWalkStopsAtAListedClass) {
    EntityPtrT<SerialAll> first(new SerialAll());
    EntityPtrT<SerialAll> second(new SerialAll());
    EntityPtrT<SerialNode> node(new SerialNode());
    XmlDocument document;
    const XmlNode root =
        ParseFile(document, TemporaryFolder::Read(WriteSet({first.Get(), second.Get(), node.Get()}, "classes.qel2")));
    EXPECT_EQ(ChildNames(root.FindChild("classes"), "name"),
              (std::vector<std::string>{"SerialFixtureAll", "SerialFixtureBase", "Entity", "SerialFixtureNode"}));
    // A static array writes its array size and that many values, defaults included.
    const XmlNode fixed = PropertyNamed(root.FindChild("entities").FindChild("entity"), "staticProperties", "int32_fixed");
    EXPECT_STREQ(fixed.GetAttributeText("container"), "StaticArray");
    EXPECT_STREQ(fixed.GetAttributeText("arraySize"), "2");
    EXPECT_EQ(ValueTexts(fixed), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(PropertyNamed(root.FindChild("entities").FindChild("entity"), "staticProperties", "int32_dynamic")
                  .GetAttributeText("arraySize"),
              nullptr);
}

TEST_F(XmlEntityFormat, AnEmptyListStillWritesClassesAndEntities) {
    XmlDocument document;
    const XmlNode root = ParseFile(document, TemporaryFolder::Read(WriteSet({}, "empty.qel2")));
    ASSERT_TRUE(root.FindChild("classes"));
    ASSERT_TRUE(root.FindChild("entities"));
    EXPECT_FALSE(root.FindChild("classes").FindChild(nullptr));
    EXPECT_FALSE(root.FindChild("entities").FindChild(nullptr));

    EntitySerializer reader;
    EXPECT_EQ(reader.Read(Path(folder_.PathOf("empty.qel2").c_str())), kResultOk);
    EXPECT_EQ(reader.GetEntityCount(), 0u);
}

TEST_F(XmlEntityFormat, TheFixtureSetReadsBackEqual) {
    const SerialTree tree = MakeSerialTree();
    EntityPtrT<SerialAll> all(new SerialAll());
    all->Fill(tree.a.Get(), tree.c.Get(), 3);
    all->pointers.dynamic.PushBack(EntityPtr(tree.root.Get()));
    EntityPtr outside(new SerialNode());  // referred to by handle only: never listed, so it reads back as null
    all->handles.map.Insert(String("ghost"), EntityHandle(outside.Get()));

    EntitySerializer writer;
    ASSERT_EQ(writer.AddEntity(tree.root.Get()), kResultOk);
    ASSERT_EQ(writer.AddEntity(all.Get()), kResultOk);
    const std::string path = folder_.PathOf("set.qel2");
    ASSERT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);

    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_EQ(reader.GetEntityCount(), 6u);
    std::string expected = DescribeEntityList(writer);
    // The outside entity is not in the file: its handle comes back empty.
    const std::string outsideText = "ghost=handle #outside";
    ASSERT_NE(expected.find(outsideText), std::string::npos);
    expected.replace(expected.find(outsideText), outsideText.size(), "ghost=handle #null");
    EXPECT_EQ(DescribeEntityList(reader), expected);

    // The loaded entities point at each other, not at the originals: the shared child is one entity.
    auto* root = static_cast<SerialNode*>(reader.GetEntity(0).Get());
    auto* a = static_cast<SerialNode*>(root->children[0].Get());
    auto* b = static_cast<SerialNode*>(root->children[1].Get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, tree.a.Get());
    EXPECT_EQ(a->children[0].Get(), b->children[0].Get());
    EXPECT_EQ(static_cast<SerialNode*>(a->children[0].Get())->parent.GetEntity().Get(), a);
    EXPECT_EQ(a->link.handle.GetEntity().Get(), root);
    EXPECT_STREQ(a->label.GetText(), "a");
    // The loaded handler is the entity's own: handles taken now and loaded handles agree.
    EXPECT_EQ(EntityHandle(a).GetEntity().Get(), a);

    // No written reference is an address: every reference text is a token of this file.
    const std::string text = TemporaryFolder::Read(path);
    EXPECT_EQ(text.find("0x0000000000"), std::string::npos);
    EXPECT_EQ(text.find("0x00007"), std::string::npos);
}

TEST_F(XmlEntityFormat, ReferencesResolveWhateverNumberFormTheAddressHas) {
    // Upper- and lower-case hexadecimal, decimal and octal addresses (18 = 0x12 = 022).
    struct Case {
        const char* addr;
        const char* reference;
    };
    const Case cases[] = {{"0x12", "0X12"}, {"0X12", "18"}, {"18", "022"}, {"022", "0x00000012"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        const std::string text =
            std::string("<qel formatVersion=\"2\" fileVersion=\"0\"><classes/><entities>") +
            "<entity class=\"SerialFixtureNode\" addr=\"" + c.addr + "\"><staticProperties/></entity>" +
            "<entity class=\"SerialFixtureNode\" addr=\"0x40\"><staticProperties>"
            "<property name=\"children\" type=\"EntityPtr\" container=\"DynamicArray\"><value>" +
            c.reference + "</value></property></staticProperties></entity></entities></qel>";
        EntitySerializer reader;
        EXPECT_EQ(reader.Read(Path(folder_.Write("forms.qel2", text).c_str())), kResultOk);
        ASSERT_EQ(reader.GetEntityCount(), 2u);
        const auto* holder = static_cast<SerialNode*>(reader.GetEntity(1).Get());
        ASSERT_EQ(holder->children.count, 1u);
        EXPECT_EQ(holder->children[0].Get(), reader.GetEntity(0).Get());
    }
}

// The formatter choice, one file per row, read through the serializer.
TEST_F(XmlEntityFormat, FormatterChoiceAndItsRefusals) {
    const std::string tail = "<classes/><entities/></qel>";
    struct Case {
        const char* name;
        std::string bytes;
        Result read;
    };
    const std::string magic = std::string("\xF2" "box", 4);
    const Case cases[] = {
        {"binary of 15 bytes", magic + std::string(11, '\0'), kResultNoEntityFormatter},
        {"binary of 16 bytes", magic + std::string(12, '\0'), kResultBinaryHeaderUnreadable},
        {"binary magic, any name", magic + "<qel formatVersion=\"2\">" + tail, kResultBinaryHeaderUnreadable},
        {"no file", "", kResultNoEntityFormatter},
        {"not well-formed", "<qel formatVersion=\"2\"><classes></qel>", kResultNoEntityFormatter},
        {"another root", "<root formatVersion=\"2\" fileVersion=\"0\"><classes/><entities/></root>",
         kResultNoEntityFormatter},
        {"formatVersion absent", "<qel fileVersion=\"0\">" + tail, kResultNoEntityFormatter},
        {"formatVersion 1", "<qel formatVersion=\"1\" fileVersion=\"0\">" + tail, kResultNoEntityFormatter},
        {"formatVersion 3", "<qel formatVersion=\"3\" fileVersion=\"0\">" + tail, kResultNoEntityFormatter},
        {"formatVersion 2", "<qel formatVersion=\"2\" fileVersion=\"0\">" + tail, kResultOk},
        {"formatVersion 0x2", "<qel formatVersion=\"0x2\" fileVersion=\"0\">" + tail, kResultOk},
        {"no entities", "<qel formatVersion=\"2\" fileVersion=\"0\"><classes/></qel>", kResultEntityFileMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.bytes.empty() ? folder_.PathOf("missing.qel2") : folder_.Write("choice.qel2", c.bytes);
        EntitySerializer reader;
        EXPECT_EQ(reader.Read(Path(path.c_str())), c.read);
        EXPECT_EQ(reader.GetEntityCount(), 0u);
        EXPECT_EQ(reader.GetFormatter() != nullptr, c.read != kResultNoEntityFormatter);
    }
}

// A document of SerialFixtureNode entities named "n<i>" at addr i + 1, each with a label; extra is appended to the
// entities element.
std::string NodesDocument(const std::vector<std::string>& entities) {
    std::string text = "<qel formatVersion=\"2\" fileVersion=\"0\"><classes/><entities>";
    for (const std::string& entity : entities) text += entity;
    return text + "</entities></qel>";
}

std::string Node(uint32_t addr, const std::string& label, const std::string& more = "",
                 const std::string& dynamic = "", const char* className = "SerialFixtureNode") {
    return std::string("<entity class=\"") + className + "\" addr=\"" + std::to_string(addr) +
           "\"><staticProperties><property name=\"label\" type=\"String\" container=\"StaticArray\" arraySize=\"1\">"
           "<value>" + label + "</value></property>" + more + "</staticProperties><dynamicProperties>" + dynamic +
           "</dynamicProperties></entity>";
}

std::vector<std::string> Labels(const EntitySerializer& serializer) {
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) {
        labels.push_back(static_cast<SerialNode*>(serializer.GetEntity(i).Get())->label.GetText());
    }
    return labels;
}

TEST_F(XmlEntityFormat, ReadRules) {
    const std::string badDynamic = "<property name=\"x\" type=\"Nonsense\" container=\"StaticArray\"/>";
    struct Case {
        const char* name;
        std::vector<std::string> entities;
        Result read;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"unknown class in the middle is skipped",
         {Node(1, "one"), Node(2, "two", "", "", "NoSuchClass"), Node(3, "three")}, kResultOk, {"one", "three"}},
        {"unknown class at the end is skipped too",
         {Node(1, "one"), Node(2, "two"), Node(3, "three", "", "", "NoSuchClass")}, kResultOk, {"one", "two"}},
        {"a class without load-create function is skipped",
         {Node(1, "one", "", "", "SerialFixtureUnloadable"), Node(2, "two")}, kResultOk, {"two"}},
        {"an entity without class is skipped", {"<entity addr=\"9\"/>", Node(1, "one")}, kResultOk, {"one"}},
        {"other elements among the entities are ignored", {"<note/>", Node(1, "one")}, kResultOk, {"one"}},
        {"a failing dynamic property excludes its entity",
         {Node(1, "one"), Node(2, "two", "", badDynamic), Node(3, "three")}, kResultEntityFileMalformed,
         {"one", "three"}},
        {"dynamic property without name",
         {Node(1, "one", "", "<property type=\"int32\" container=\"StaticArray\"/>")}, kResultEntityFileMalformed, {}},
        {"dynamic property with an unknown container",
         {Node(1, "one", "", "<property name=\"x\" type=\"int32\" container=\"Bag\"/>")}, kResultEntityFileMalformed,
         {}},
        {"dynamic property named like a class property",
         {Node(1, "one", "", "<property name=\"label\" type=\"int32\" container=\"StaticArray\"/>")},
         kResultEntityFileMalformed, {}},
        {"dynamic static array of negative size",
         {Node(1, "one", "", "<property name=\"x\" type=\"int32\" container=\"StaticArray\" arraySize=\"-1\"/>")},
         kResultEntityFileMalformed, {}},
        {"dynamic static array too large to allocate",
         {Node(1, "one", "",
               "<property name=\"x\" type=\"Matrix4\" container=\"StaticArray\" arraySize=\"2147483647\"/>")},
         kResultEntityFileMalformed, {}},
        {"a repeated static property: the later one counts",
         {Node(1, "one", "<property name=\"label\" type=\"String\" container=\"StaticArray\"><value>later</value>"
                         "</property>")},
         kResultOk, {"later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntitySerializer reader;
        EXPECT_EQ(reader.Read(Path(folder_.Write("rules.qel2", NodesDocument(c.entities)).c_str())), c.read);
        EXPECT_EQ(Labels(reader), c.labels);
    }
}

TEST_F(XmlEntityFormat, AMissingStaticPropertyIsToleratedAndDefaulted) {
    const std::string path = folder_.Write("missing.qel2", NodesDocument({Node(1, "one"), Node(2, "two")}));
    // The read succeeds; phase 1 reports the missing properties of the last entity.
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_EQ(reader.GetEntityCount(), 2u);
    const auto* node = static_cast<SerialNode*>(reader.GetEntity(1).Get());
    EXPECT_EQ(node->children.count, 0u);
    EXPECT_EQ(node->rating, 0.0f);
    EXPECT_FALSE(node->parent.GetEntity());

    auto* formatter = static_cast<EntitySerializationFormatterV2*>(ChooseEntityFormatter(reader, Path(path.c_str())));
    ASSERT_NE(formatter, nullptr);
    {
        impl::EntityReadContext readContext(reader, formatter->GetPath(), formatter->GetRootElement());
        EXPECT_EQ(ReadXmlEntities(readContext), kResultStaticPropertyMissing);
        EXPECT_EQ(readContext.GetCreationList().GetCount(), 2u);
    }  // the raw entities are freed with the read state
    delete formatter;
}

TEST_F(XmlEntityFormat, ANullReferenceNeverResolvesToAnEntityWithoutAddress) {
    // The first entity has no addr (0): a null pointer or handle in the file must stay null.
    const std::string path = folder_.Write(
        "null.qel2",
        NodesDocument({"<entity class=\"SerialFixtureNode\"><staticProperties/></entity>",
                       Node(1, "holder",
                            "<property name=\"children\" type=\"EntityPtr\" container=\"DynamicArray\">"
                            "<value>0x00000000</value></property>"
                            "<property name=\"parent\" type=\"EntityHandle\" container=\"StaticArray\">"
                            "<value>0x00000000</value></property>")}));
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_EQ(reader.GetEntityCount(), 2u);
    const auto* holder = static_cast<SerialNode*>(reader.GetEntity(1).Get());
    ASSERT_EQ(holder->children.count, 1u);
    EXPECT_EQ(holder->children[0].Get(), nullptr);
    EXPECT_FALSE(holder->parent.GetEntity());
}

TEST_F(XmlEntityFormat, AMissingClassListIsReportedAndTheDocumentKept) {
    // The formatter's own update step with a document whose class list is missing: nothing is sent, the document
    // stays (and the read then fails on its own for lack of "entities").
    const std::string path = folder_.Write("noclasses.qel2", "<qel formatVersion=\"2\" fileVersion=\"0\"><entities/></qel>");
    EntitySerializer reader;
    auto* formatter = static_cast<EntitySerializationFormatterV2*>(ChooseEntityFormatter(reader, Path(path.c_str())));
    ASSERT_NE(formatter, nullptr);
    EXPECT_EQ(formatter->Update(false), kResultEntityFileMalformed);
    EXPECT_TRUE(formatter->GetRootElement());
    delete formatter;
}

TEST_F(XmlEntityFormat, StepwiseReadingIsNotOffered) {
    EntitySerializer serializer;
    EntitySerializationFormatterV2 formatter(serializer, Path("x"), nullptr);
    EXPECT_EQ(formatter.ReadStep(), kResultFailed);
}

TEST_F(XmlEntityFormat, AnOutputThatCannotBeOpenedFailsTheWrite) {
    EntitySerializer writer;
    EntityPtrT<SerialNode> node(new SerialNode());
    writer.AddEntity(node.Get());
    EXPECT_EQ(writer.Write(Path(folder_.PathOf("no/such/folder/x.qel2").c_str()), false), kResultFailed);
    EXPECT_EQ(writer.Write(Path(folder_.PathOf("").c_str()), false), kResultFailed);  // a folder
}

}  // namespace
}  // namespace qel::test
