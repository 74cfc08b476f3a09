// The backend's links between faces and their fonts, and a text's size.
#include <gtest/gtest.h>

#include <string>

#include "gui/faces.h"
#include "runtime/core/block.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/objects/object.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_state.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

class tui_faces_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
    void TearDown() override { reset_stacks(); }
};

cell object_of(const char* spec) {
    cell s = load_source(spec);
    return *object::construct(&s, nullptr, true);
}

cell font_object() {
    return object_of("name: size: style: weight: #(none) angle: 0 color: #(none) anti-alias?: #(false) "
                     "shadow: state: parent: #(none)");
}

// A face with its font facet (the twentieth) set to the font.
cell face_object(const cell& font) {
    cell face = object_of("type: 'text offset: size: text: image: color: menu: data: #(none) enabled?: "
                          "visible?: #(true) selected: flags: options: parent: pane: state: rate: edge: "
                          "para: font: actors: extra: draw: #(none)");
    *facet(&face, FACE_FONT) = font;
    return face;
}

// The users' list from its head, and where it stands.
int32_t users(const cell& font) { return int32_t(series_buffer_of(facet(&font, FONT_PARENT))->length()); }
bool at_tail(const cell& font) { return block::zs_length(facet(&font, FONT_PARENT)) == 0; }

TEST_F(tui_faces_test, a_font_keeps_the_list_of_its_faces) {
    cell font = font_object();
    cell a = face_object(font), b = face_object(font);
    link_font_face(&a, &font);
    link_font_face(&b, &font);
    link_font_face(&a, &font);  // once only
    EXPECT_EQ(users(font), 2);
    EXPECT_TRUE(at_tail(font));

    // A list that another font's faces head is not this font's.
    cell other = font_object();
    cell list = *facet(&font, FONT_PARENT);
    *facet(&other, FONT_PARENT) = list;
    cell c = face_object(other);
    link_font_face(&c, &other);
    EXPECT_EQ(users(other), 1);
    EXPECT_EQ(users(font), 2);

    *facet(&font, FONT_STATE) = int_of(7);
    unlink_face(&a, &font, FONT_PARENT);
    unlink_face(&a, &font, FONT_PARENT);  // no longer there
    EXPECT_EQ(users(font), 1);
    EXPECT_TRUE(at_tail(font));
    EXPECT_EQ(type_of(facet(&font, FONT_STATE)), uint32_t(TYPE_INTEGER));
    unlink_face(&b, &font, FONT_PARENT);
    EXPECT_EQ(users(font), 0);
    EXPECT_EQ(type_of(facet(&font, FONT_STATE)), uint32_t(TYPE_NONE));  // its realised form goes

    cell n = NONE_CELL;
    link_font_face(&a, &n);  // nothing unless both are objects
    unlink_face(&a, &n, FONT_PARENT);
    EXPECT_EQ(facet(&n, FONT_PARENT), nullptr);
}

TEST_F(tui_faces_test, the_size_of_a_text) {
    struct {
        const char* text;
        float width, lines;
    } cases[] = {{"ab\ncde", 3, 2}, {"", 0, 1}, {"\xe4\xb8\xad\xe4\xb8\xad\nx\n", 4, 3}};
    for (auto& c : cases) {
        cell s = *string::from_utf8(reinterpret_cast<const uint8_t*>(c.text), uint32_t(std::strlen(c.text)));
        text_size size = get_text_size(&s);
        EXPECT_EQ(size.width, c.width) << c.text;
        EXPECT_EQ(size.lines, c.lines) << c.text;
    }
}

}  // namespace
