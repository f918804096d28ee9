#include "app/menus/AppMenu.h"
#include "app/menus/MenuIds.h"

#include "platform/foundation/JsonUtility.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

namespace app::menudocumenttest {

AppMenu decode(std::string_view text) {
    return platform::foundation::JsonUtility::shared()->deserialize<AppMenu>(text);
}

std::string encode(const AppMenu &menu) {
    return platform::foundation::JsonUtility::shared()->serialize(menu);
}

std::shared_ptr<AppMenuItem> item(std::string id, AppMenuItemList children = {}) {
    auto out = std::make_shared<AppMenuItem>();
    out->id = std::move(id);
    out->items = std::move(children);
    return out;
}

TEST(MenuDocument, ReadsPresentKeysAndLeavesMissingOrNullOnesAbsent) {
    AppMenu menu = decode(R"({"items": [
        {"id": "file", "order": 2, "name": "File"},
        {"id": "x", "name": null, "isHidden": true, "isEnabled": false, "isChecked": true, "tag": 7,
         "iconUrl": "https://a.example/i.png", "keyEquivalent": ",", "parentId": "app", "order": -3,
         "_displayName": "Shown", "unknown": [1, 2], "items": [{"id": "child", "items": []}]}
    ]})");
    ASSERT_EQ(menu.items.size(), 2u);

    const AppMenuItem &file = *menu.items[0];
    EXPECT_EQ(file.id, "file");
    EXPECT_EQ(file.name, "File");
    EXPECT_EQ(file.order, 2);
    // Absent is absent, not the value of a new item.
    EXPECT_EQ(file.isHidden, std::nullopt);
    EXPECT_EQ(file.isEnabled, std::nullopt);
    EXPECT_EQ(file.isChecked, std::nullopt);
    EXPECT_EQ(file.tag, std::nullopt);
    EXPECT_EQ(file.items, std::nullopt);
    EXPECT_EQ(file._displayName, std::nullopt);
    EXPECT_FALSE(file.hasSubMenu());

    const AppMenuItem &x = *menu.items[1];
    EXPECT_EQ(x.name, std::nullopt) << "null reads as absent";
    EXPECT_EQ(x.isHidden, true);
    EXPECT_EQ(x.isEnabled, false);
    EXPECT_EQ(x.isChecked, true);
    EXPECT_EQ(x.tag, 7);
    EXPECT_EQ(x.iconUrl, "https://a.example/i.png");
    EXPECT_EQ(x.keyEquivalent, ",");
    EXPECT_EQ(x.parentId, "app");
    EXPECT_EQ(x.getOrder(), -3);
    EXPECT_EQ(x.displayName(), "Shown");
    ASSERT_TRUE(x.hasSubMenu());
    EXPECT_EQ((*x.items)[0]->id, "child");
    EXPECT_EQ((*x.items)[0]->items, AppMenuItemList{}) << "an empty list is present";

    EXPECT_TRUE(decode(R"({"items": []})").items.empty());
}

TEST(MenuDocument, AWrongTypeOrAMissingRequiredKeyFailsTheWholeDocument) {
    struct Case {
        const char *name;
        const char *json;
    };
    const Case cases[] = {
        {"empty root", R"({})"},
        {"root items null", R"({"items": null})"},
        {"root items not a list", R"({"items": {}})"},
        {"item without id", R"({"items": [{"name": "File"}]})"},
        {"id null", R"({"items": [{"id": null}]})"},
        {"id a number", R"({"items": [{"id": 3}]})"},
        {"name a number", R"({"items": [{"id": "a", "name": 1}]})"},
        {"isHidden a text", R"({"items": [{"id": "a", "isHidden": "true"}]})"},
        {"isEnabled a number", R"({"items": [{"id": "a", "isEnabled": 1}]})"},
        {"isChecked a list", R"({"items": [{"id": "a", "isChecked": []}]})"},
        {"tag a fraction", R"({"items": [{"id": "a", "tag": 1.5}]})"},
        {"tag a text", R"({"items": [{"id": "a", "tag": "1"}]})"},
        {"iconUrl a boolean", R"({"items": [{"id": "a", "iconUrl": true}]})"},
        {"keyEquivalent a number", R"({"items": [{"id": "a", "keyEquivalent": 44}]})"},
        {"items an object", R"({"items": [{"id": "a", "items": {}}]})"},
        {"a null child", R"({"items": [{"id": "a", "items": [null]}]})"},
        {"a child without id, deep down", R"({"items": [{"id": "a", "items": [{"id": "b", "items": [{}]}]}]})"},
        {"parentId a number", R"({"items": [{"id": "a", "parentId": 2}]})"},
        {"order a text", R"({"items": [{"id": "a", "order": "2"}]})"},
        {"_displayName a boolean", R"({"items": [{"id": "a", "_displayName": false}]})"},
        {"not JSON", R"({"items": [)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW((void)decode(c.json), platform::foundation::JsonSerializationError);
    }
}

TEST(MenuDocument, WritesPresentKeysInFieldOrderAsPythonReadsThem) {
    AppMenu menu;
    auto full = std::make_shared<AppMenuItem>("app", "Halvora \"Apps\"");
    full->isChecked = true;
    full->tag = -2;
    full->iconUrl = "https://a.example/i.png";
    full->keyEquivalent = "q";
    full->parentId = "root";
    full->order = 9;
    full->items = AppMenuItemList{item("child")};
    auto sparse = std::make_shared<AppMenuItem>();
    sparse->id = "sparse";
    sparse->name.reset();
    sparse->isHidden.reset();
    sparse->isEnabled.reset();
    sparse->isChecked.reset();
    sparse->items.reset();
    menu.items = {full, sparse};

    std::string json = encode(menu);
    auto read = ::testsupport::runPython(
        "import json, sys\n"
        "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "for i in doc['items']:\n"
        "    print(list(i.keys()))\n"
        "print(repr(doc['items'][0]['name']), doc['items'][0]['tag'], doc['items'][0]['items'][0])\n",
        json);
    ASSERT_EQ(read.status, 0) << json;
    EXPECT_EQ(
        read.out,
        "['id', 'name', 'isHidden', 'isEnabled', 'isChecked', 'tag', 'iconUrl', 'keyEquivalent', 'items', "
        "'parentId', 'order', '_displayName']\n"
        "['id']\n"
        "'Halvora \"Apps\"' -2 {'id': 'child', 'name': '', 'isHidden': False, 'isEnabled': True, 'isChecked': False, "
        "'items': []}\n");

    AppMenu back = decode(json);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[0]->displayName(), "Halvora \"Apps\"");
    EXPECT_EQ(back.items[0]->tag, -2);
    EXPECT_EQ(back.items[1]->isEnabled, std::nullopt);
    EXPECT_EQ(encode(back), json) << "a written document reads back to the same text";
}

TEST(MenuDocument, DisplayNameFallsBackToTheNameWhenTheLabelIsBlank) {
    struct Case {
        const char *name;
        std::optional<std::string> itemName;
        std::optional<std::string> label;
        const char *want;
    };
    const Case cases[] = {
        {"label wins", "File", "Fichier", "Fichier"},
        {"a blank label", "File", " ", "File"},
        {"whitespace and a line break", "File", "\t\n", "File"},
        {"no label", "File", std::nullopt, "File"},
        {"neither", std::nullopt, std::nullopt, ""},
        {"blank label, no name", std::nullopt, " ", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppMenuItem i;
        i.name = c.itemName;
        i._displayName = c.label;
        EXPECT_EQ(i.displayName(), c.want);
    }
    EXPECT_EQ(AppMenuItem("a", "Name").displayName(), "Name") << "a named item shows its name until localised";
}

TEST(MenuDocument, FindMenuItemSearchesDepthFirstInDocumentOrder) {
    // a(x(y, dup#1), dup#0) ; b(dup#2) ; dup#3
    auto dupInChildOfA = item("dup");
    auto dupUnderA = item("dup");
    auto a = item("a", {item("x", {item("y"), dupInChildOfA}), dupUnderA});
    auto b = item("b", {item("dup")});
    auto parent = item("p", {item("p")});
    AppMenu menu;
    menu.items = {a, b, item("dup"), parent};

    EXPECT_EQ(menu.findMenuItem("dup"), dupInChildOfA) << "a descendant of an earlier branch comes first";
    EXPECT_EQ(menu.findMenuItem("p"), parent) << "a parent comes before its descendant of the same id";
    EXPECT_EQ(menu.findMenuItem("y")->id, "y");
    EXPECT_EQ(menu.findMenuItem("missing"), nullptr);
    EXPECT_EQ(menu.findMenuItem(""), nullptr);
    EXPECT_EQ(findMenuItem(*b->items, "dup"), (*b->items)[0]) << "the same search over a bare list";
    EXPECT_EQ(AppMenu().findMenuItem("a"), nullptr);
}

TEST(MenuDocument, CopyKeepsIdentityAndLookButDropsStateTagOrderAndChildren) {
    AppMenuItem source("toggle", "ShowHideToolbar");
    source.isChecked = true;
    source.isEnabled = false;
    source.isHidden = true;
    source.tag = 3;
    source.order = 7;
    source.iconUrl = "https://a.example/i.png";
    source.keyEquivalent = "t";
    source.parentId = "view";
    source.items = AppMenuItemList{item("child")};
    source.updateDiaplayName("Show or hide");

    auto copy = source.copy();
    EXPECT_EQ(copy->id, "toggle");
    EXPECT_EQ(copy->name, "ShowHideToolbar");
    EXPECT_EQ(copy->displayName(), "Show or hide");
    EXPECT_EQ(copy->iconUrl, source.iconUrl);
    EXPECT_EQ(copy->isEnabled, false);
    EXPECT_EQ(copy->isHidden, true);
    EXPECT_EQ(copy->isChecked, false);
    EXPECT_EQ(copy->tag, std::nullopt);
    EXPECT_EQ(copy->order, std::nullopt);
    EXPECT_EQ(copy->keyEquivalent, std::nullopt);
    EXPECT_EQ(copy->parentId, std::nullopt);
    EXPECT_EQ(copy->items, AppMenuItemList{});
    EXPECT_EQ(source.items->size(), 1u) << "the source keeps its children";

    AppMenuItem unnamed;
    unnamed.name.reset();
    EXPECT_EQ(unnamed.copy()->name, "") << "an absent name becomes empty";
}

TEST(MenuIds, StandardAndApplicationItemsAreToldApartExactly) {
    struct Case {
        std::string_view id;
        bool apple;
        bool app;
    };
    const Case cases[] = {
        {"separator", false, false},
        {"app-quit", true, false},
        {"window-minimize", true, false},
        {"app-hide", true, false},
        {"app-hide-others", true, false},
        {"app-show-all", true, false},
        {"window-bring-all-to-front", true, false},
        {"app-about", false, true},
        {"catalog_app-1", false, true},
        {"APP-QUIT", false, true},
        {"app-quit ", false, true},
        {"", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id));
        EXPECT_EQ(MenuIds::isAppleMenu(c.id), c.apple);
        EXPECT_EQ(MenuIds::isAppMenu(c.id), c.app);
    }
}

} // namespace app::menudocumenttest
