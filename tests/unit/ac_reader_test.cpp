// The .ac reader: what it makes of each construct, and one short error with its line for each
// kind of bad input, whatever counts the input declares.
#include "headless/ac/ac_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/plugin/failing_allocation.h"

// The largest single request since the test last reset it, as the allocation hook records it: a
// reservation made from a declared count, rather than from the input there is, shows here.
namespace {

// A reference, so that a test which sets it to 0 resets the counter itself and not a copy.
size_t &g_largest_allocation = allocation_probe().largest_new;

using ac::ObjectKind;

// Reads text with the default options and hands on the scene alone. EXPECT_TRUE records a failure
// without ending the test, so after a failed read the caller goes on with the scene as it came
// back, which may hold no objects. Warnings are dropped here; a test that checks them calls
// read_ac itself.
ac::Scene read_ok(std::string_view text) {
    ac::ReadResult result = ac::read_ac(text);
    EXPECT_TRUE(result.ok) << result.error.line << ": " << result.error.text;
    return std::move(result.scene);
}

// The search goes on after the inserted text, so a replacement that holds the searched text is not
// replaced again: with "\n" to "\r\n", "a\nb" becomes "a\r\nb" and the next search starts at the
// b. from must not be empty, since an empty string is found at each position and the loop would
// not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// One object of every line kind; the checks below know its line numbers.
const std::string kFullFile =
    "AC3Db\n"
    "MATERIAL \"red paint\" rgb 1 0 0  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  "
    "trans 0\n"
    "OBJECT world\n"
    "kids 1\n"
    "OBJECT poly\n"  // line 5
    "name \"a box\"\n"
    "data 5\n"
    "hello\n"
    "texture \"tex/a b.png\"\n"
    "texrep 2 3\n"  // line 10
    "texoff 0.5 -0.25\n"
    "rot 1 2 3 4 5 6 7 8 9\n"
    "loc 1 -2 +3\n"
    "crease 45.0\n"
    "url \"http://example.com/a\"\n"  // line 15
    "subdiv 2\n"
    "hidden\n"
    "locked\n"
    "folded\n"
    "numvert 3\n"  // line 20
    "0 0 0\n"
    "1 0 0 0.5 0.5 0.5\n"
    "0 1 -1.11759e-007\n"
    "numsurf 2\n"
    "SURF 0x30\n"  // line 25
    "mat 0\n"
    "refs 3\n"
    "0 0 0\n"
    "1 1 0\n"
    "2 0 1\n"  // line 30
    "SURF 0X1A\n"
    "refs 2\n"
    "2 0.5 0.5\n"
    "0 1 1\n"
    "kids 0\n";

// What the full file's `subdiv 2` gets, its only warning.
const char kSubdivWarning[] =
    "'subdiv 2' is not applied: surfaces are converted as stored (said for the first such "
    "object only)";

// Checks the scene of kFullFile value by value, so a change to that text has to be carried over
// here, line numbers included. The counts are checked with ASSERT before the elements are indexed;
// a failed one leaves this function but not the test that called it.
void expect_full_file(const ac::Scene &scene) {
    ASSERT_EQ(scene.materials.size(), 1u);
    const ac::Material &red = scene.materials[0];
    EXPECT_EQ(red.name, "red paint");
    EXPECT_EQ(red.rgb[0], 1.0f);
    // 0.2 has no exact float, so the equality asks the reader to round to the same float as the
    // compiler does for the literal.
    EXPECT_EQ(red.ambient[2], 0.2f);
    EXPECT_EQ(red.specular[1], 0.5f);
    EXPECT_EQ(red.shininess, 10.0f);
    EXPECT_EQ(red.transparency, 0.0f);

    // The world is object 0 and the poly, its one child, is object 1.
    ASSERT_EQ(scene.objects.size(), 2u);
    const ac::Object &box = scene.objects[1];
    EXPECT_EQ(box.kind, ObjectKind::poly);
    EXPECT_EQ(box.line, 5);
    EXPECT_TRUE(box.has_name);
    EXPECT_EQ(box.name, "a box");
    EXPECT_EQ(box.data, "hello");
    EXPECT_EQ(box.texture, "tex/a b.png");
    EXPECT_EQ(box.texrep[1], 3.0f);
    EXPECT_EQ(box.texoff[1], -0.25f);
    // The rot line holds the numbers 1 to 9 in order, so element i is i + 1.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(box.rot[i], float(i + 1));
    EXPECT_EQ(box.loc[2], 3.0f);
    EXPECT_TRUE(box.has_crease);
    EXPECT_EQ(box.crease, 45.0f);
    EXPECT_EQ(box.subdiv, 2);  // url, hidden, locked and folded are read without a warning

    ASSERT_EQ(box.vertices.size(), 3u);
    EXPECT_EQ(box.vertices[1].x, 1.0f);
    EXPECT_EQ(box.vertices[1].z, 0.0f);  // normals after the third number are ignored
    EXPECT_EQ(box.vertices[2].z, -1.11759e-007f);

    ASSERT_EQ(box.surfaces.size(), 2u);
    const ac::Surface &first = box.surfaces[0], &second = box.surfaces[1];
    // The file says 0x30, which must be exactly these two bits together, with a surface kind of 0.
    EXPECT_EQ(first.flags, ac::kSurfaceSmooth | ac::kSurfaceTwoSided);
    EXPECT_EQ(first.line, 25);
    EXPECT_EQ(first.first_ref, 0u);
    EXPECT_EQ(first.ref_count, 3u);
    // Written 0X1A in the file: a capital X and capital digits are read too. The mask then drops
    // the 0x10 bit and leaves 0xa as the kind.
    EXPECT_EQ(second.flags, 0x1au);
    EXPECT_EQ(second.flags & ac::kSurfaceKindMask, 0xau);
    EXPECT_EQ(second.material, 0u);  // no `mat` line
    EXPECT_EQ(second.line, 31);
    // The surfaces of an object share one refs array. The first takes refs 0 to 2, so the second
    // starts at 3 and its two refs are 3 and 4.
    EXPECT_EQ(second.first_ref, 3u);
    ASSERT_EQ(box.refs.size(), 5u);
    EXPECT_EQ(box.refs[3].vertex, 2u);
    EXPECT_EQ(box.refs[3].u, 0.5f);
    EXPECT_EQ(box.refs[4].v, 1.0f);
}

// Every object line kind, read the same with any line ends and blanks, line numbers included.
TEST(AcReader, ReadsEveryLineOfAnObjectWhateverTheLineEnds) {
    // In order: LF, CR LF and lone CR line ends, then tabs between words with blanks before each
    // line end, then a UTF-8 byte order mark in front. The data block declares 5 bytes, just
    // "hello", so the changed line ends fall outside it and its expected bytes hold for all five
    // texts.
    const std::string variants[] = {
        kFullFile,
        replace_all(kFullFile, "\n", "\r\n"),
        replace_all(kFullFile, "\n", "\r"),
        replace_all(replace_all(replace_all(kFullFile, "SURF 0x30", "\tSURF \t0x30"), "loc 1 -2",
                                "loc\t1\t-2"),
                    "\n", " \t\n"),
        "\xEF\xBB\xBF" + kFullFile,
    };
    for (const std::string &text : variants) {
        SCOPED_TRACE(text.substr(0, 12));
        const ac::ReadResult result = ac::read_ac(text);
        ASSERT_TRUE(result.ok) << result.error.line << ": " << result.error.text;
        ASSERT_EQ(result.warnings.size(), 1u) << result.warnings[1].text;
        EXPECT_EQ(result.warnings[0].line, 16);
        EXPECT_EQ(result.warnings[0].text, kSubdivWarning);
        expect_full_file(result.scene);
    }
}

// Letters of either case pass, as do blanks after the header. A digit or nothing at all in the
// letter's place is an error, which the bad-input test checks.
TEST(AcReader, AcceptsAnyVersionLetter) {
    for (const char *header : {"AC3Db", "AC3Dc", "AC3DZ", "AC3Db  "}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(read_ok(std::string(header) + "\nOBJECT world\nkids 0\n").objects.size(), 1u);
    }
}

// The shininess values number the materials 1 to 5 in file order, so the loop also shows that none
// is lost or swapped. The second has no name and the fourth has an empty quoted one, and both give
// an empty name. The last stands after the world object, so the reader must still take MATERIAL
// lines once an object has been read.
TEST(AcReader, ReadsMaterialsWithAndWithoutNames) {
    const ac::Scene scene = read_ok(
        "AC3Db\n"
        "MATERIAL \"a\" rgb 1 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 1 trans 0\n"
        "MATERIAL rgb 0 0 1 amb 0 0 0 emis 0.5 0 0 spec 0 0 0 shi 2 trans 0.25\n"
        "MATERIAL plain rgb 0 0 0 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 3 trans 0\n"
        "MATERIAL \"\" rgb 0 0 0 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 4 trans 0\n"
        "OBJECT world\nkids 0\n"
        "MATERIAL \"late\" rgb 0 0 0 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 5 trans 0\n");
    ASSERT_EQ(scene.materials.size(), 5u);
    const char *names[] = {"a", "", "plain", "", "late"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(scene.materials[i].name, names[i]);
        EXPECT_EQ(scene.materials[i].shininess, float(i + 1));
    }
    EXPECT_EQ(scene.materials[1].rgb[2], 1.0f);
    EXPECT_EQ(scene.materials[1].emissive[0], 0.5f);
    EXPECT_EQ(scene.materials[1].transparency, 0.25f);
}

// Data blocks are raw bytes that may span lines; later line numbers must still be right.
TEST(AcReader, DataBlocksSpanLines) {
    struct Case {
        const char *text;  // the object's lines from `data` on, then an unknown line "x"
        std::string data;
        int x_line;  // the line of "x", from its warning
    };
    const Case cases[] = {
        {"data 3\nabc\nx\n", "abc", 5},
        {"data 7\nab\ncd\ne\nx\n", "ab\ncd\ne", 7},
        {"data 4\r\nab\r\nx\r\n", "ab\r\n", 5},
        {"data 3\r\nab\r\nx\r\n", "ab\r", 5},  // the block ends between CR and LF
        {"data 4\rab\rc\rx\r", "ab\rc", 6},
        {"data 0\nx\n", "", 4},
        {"data 2\n\n\nx\n", "\n\n", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string("AC3Db\nOBJECT poly\n") + c.text + "kids 0\n";
        const ac::ReadResult result = ac::read_ac(text);
        ASSERT_TRUE(result.ok) << result.error.line << ": " << result.error.text;
        EXPECT_EQ(result.scene.objects[0].data, c.data);
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_EQ(result.warnings[0].text, "unknown line 'x' skipped");
        EXPECT_EQ(result.warnings[0].line, c.x_line);
    }
}

TEST(AcReader, WarnsAboutLinesItSkips) {
    const ac::ReadResult result = ac::read_ac(
        "AC3Db extra\n"
        "OBJECT world\n"
        "shader \"glass\" 2\n"
        "loc 1 2 3 4\n"
        "data 2\n"
        "abcd\n"
        "kids 0\n"
        "stray\n");
    ASSERT_TRUE(result.ok) << result.error.text;
    ASSERT_EQ(result.warnings.size(), 5u);
    const std::pair<int, const char *> expected[] = {
        {1, "text 'extra' after the header skipped"},
        {3, "unknown line 'shader \"glass\" 2' skipped"},
        {4, "text '4' after 'loc' skipped"},
        {6, "text 'cd' after the 'data' block skipped"},
        {8, "unknown line 'stray' skipped"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(result.warnings[i].line, expected[i].first);
        EXPECT_EQ(result.warnings[i].text, expected[i].second);
    }
}

TEST(AcReader, KeepsAFewWarningsAndCountsTheRest) {
    std::string text = "AC3Db\nOBJECT world\n";
    for (int i = 0; i < 250; ++i) text += "junk\n";
    const ac::ReadResult result = ac::read_ac(text + "kids 0\n");
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.warnings.size(), 101u);
    EXPECT_EQ(result.warnings.back().text, "150 more warnings not shown");
    EXPECT_EQ(result.warnings.back().line, 103);
}

// Numbers at the edges of what a float can hold or a parser may expect. A value too small, 1e-50,
// becomes zero without an error, while one too large, such as the 1e39 of the bad-input test, is
// refused. The fraction with 5000 digits must be read to its end, or the rest of it would be taken
// for further text.
TEST(AcReader, ReadsUnusualNumbers) {
    const std::string long_fraction = "0." + std::string(5000, '5');
    const ac::Scene scene = read_ok("AC3Db\nOBJECT poly\nnumvert 3\nnan inf -inf\n+1.5 1e-50 " +
                                    long_fraction + "\n-0 00012 .5\nkids 0\n");
    const auto &v = scene.objects[0].vertices;
    EXPECT_TRUE(std::isnan(v[0].x));
    EXPECT_EQ(v[0].y, INFINITY);
    EXPECT_EQ(v[0].z, -INFINITY);
    EXPECT_EQ(v[1].x, 1.5f);
    EXPECT_EQ(v[1].y, 0.0f);  // too small for a float
    // 5000 fives are 5/9 as near as a float can tell, and the ten in the literal already round to
    // the same float.
    EXPECT_EQ(v[1].z, 0.5555555555f);
    // Written 00012: leading zeros do not make it octal, which would give 10.
    EXPECT_EQ(v[2].y, 12.0f);
    EXPECT_EQ(v[2].z, 0.5f);
}

// Names and texture names of up to 65536 bytes are kept whole; a url that long is accepted.
TEST(AcReader, KeepsStringsUpToTheLimit) {
    // The longest length accepted: the bad-input test adds one byte, 65537, and gets an error for
    // name, url and MATERIAL.
    const std::string longest(65536, 's');
    const ac::Scene scene = read_ok("AC3Db\nOBJECT poly\nname \"" + longest + "\"\ntexture \"" +
                                    longest + "\"\nurl " + longest + "\nkids 0\n");
    EXPECT_EQ(scene.objects[0].name, longest);
    EXPECT_EQ(scene.objects[0].texture, longest);
}

// Objects are stored in pre-order, children in file order, several top objects all kept.
TEST(AcReader, StoresTheTreeFlatInPreOrder) {
    const ac::Scene scene = read_ok(
        "AC3Db\n"
        "OBJECT world\nkids 3\n"
        "OBJECT group\nname \"g\"\nkids 2\n"
        "OBJECT poly\nname \"p1\"\nkids 0\n"
        "OBJECT light\nname \"l\"\nkids 1\n"
        "OBJECT poly\nname \"p2\"\nkids 0\n"
        "OBJECT group\nname \"empty\"\nkids 0\n"
        "OBJECT poly\nkids 0\n"
        "OBJECT world\nname \"second\"\nkids 0\n");
    struct Expected {
        const char *name;
        ObjectKind kind;
        int32_t parent;
        std::vector<uint32_t> children;
    };
    // An object's index is its place in the file. The world, 0, is followed by "g" at 1 with its
    // whole subtree: "p1" at 2, "l" at 3 and, below "l", "p2" at 4. After that come the world's
    // other two children at 5 and 6, so its list is 1, 5, 6. "second" stands after the first world
    // is complete and is a top object, with parent -1.
    const Expected expected[] = {
        {"", ObjectKind::world, -1, {1, 5, 6}}, {"g", ObjectKind::group, 0, {2, 3}},
        {"p1", ObjectKind::poly, 1, {}},        {"l", ObjectKind::light, 1, {4}},
        {"p2", ObjectKind::poly, 3, {}},        {"empty", ObjectKind::group, 0, {}},
        {"", ObjectKind::poly, 0, {}},          {"second", ObjectKind::world, -1, {}},
    };
    ASSERT_EQ(scene.objects.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ac::Object &object = scene.objects[i];
        EXPECT_EQ(object.name, expected[i].name);
        // This works because no object in the text has an empty quoted name: an empty name in the
        // table means there was no name line.
        EXPECT_EQ(object.has_name, *expected[i].name != '\0');
        EXPECT_EQ(object.kind, expected[i].kind);
        EXPECT_EQ(object.parent, expected[i].parent);
        EXPECT_EQ(object.children, expected[i].children);
    }
    EXPECT_EQ(scene.objects[6].line, 19);
}

// Objects nest up to 10000 levels deep, read without recursion and destroyed without it. One level
// more, or a million, gets one error at the first object too deep, before the reader has spent
// more on the tree than the limit allows.
TEST(AcReader, ReadsObjectsNestedToTheLimit) {
    constexpr int kLimit = 10000;
    const auto chain = [](int groups) {
        std::string text = "AC3Db\n";
        text.reserve(20 * static_cast<size_t>(groups) + 32);
        for (int i = 0; i < groups; ++i) text += "OBJECT group\nkids 1\n";
        return text;
    };
    {
        // 9999 groups and the poly make exactly 10000 levels. The poly is object 9999, so its
        // parent is 9998, or kLimit - 2. The scene is destroyed at the end of this block, so the
        // test also covers taking down a tree of full depth.
        const ac::Scene scene = read_ok(chain(kLimit - 1) + "OBJECT poly\nkids 0\n");
        ASSERT_EQ(scene.objects.size(), size_t(kLimit));
        EXPECT_EQ(scene.objects.back().parent, kLimit - 2);
        EXPECT_EQ(scene.objects[kLimit / 2].children, std::vector<uint32_t>{kLimit / 2 + 1});
    }
    const ac::ReadResult cut = ac::read_ac(chain(kLimit - 1), {.strict = true});
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error.line, 2 * (kLimit - 1) + 1);
    EXPECT_EQ(cut.error.text, "file ends before child 1 of 1 of the object on line " +
                                  std::to_string(2 * (kLimit - 1)));
    const ac::ReadResult lenient = ac::read_ac(chain(kLimit - 1));  // each group short a child
    ASSERT_TRUE(lenient.ok);
    EXPECT_EQ(lenient.scene.objects.size(), size_t(kLimit - 1));
    // Every outer group has the next one as its child, so the innermost alone is short and gives
    // the single warning, on its own OBJECT line.
    ASSERT_EQ(lenient.warnings.size(), 1u);
    EXPECT_EQ(lenient.warnings[0].line, 2 * (kLimit - 1));
    for (const int groups : {kLimit, 1000000}) {
        SCOPED_TRACE(groups);
        const std::string text = chain(groups) + "OBJECT poly\nkids 0\n";
        // Reset after the text is built, since the text of a million groups is itself one
        // allocation of some 20 MB.
        g_largest_allocation = 0;
        const ac::ReadResult deep = ac::read_ac(text);
        // A vector that doubles from one element needs a capacity of 16384 to hold 10000 objects,
        // and the bound is twice that. It is the same for 10001 levels as for a million, so the
        // reader has to stop at the limit rather than store the tree first and measure it
        // afterwards.
        EXPECT_LE(g_largest_allocation, 2 * 16384 * sizeof(ac::Object));
        EXPECT_FALSE(deep.ok);
        EXPECT_EQ(deep.error.line, 2 * kLimit + 2);  // the OBJECT line of level 10001
        EXPECT_EQ(deep.error.text, "objects nest more than 10000 levels deep");
        EXPECT_TRUE(deep.scene.objects.empty());
    }
}

struct BadCase {
    std::string text;
    const char *message;  // a part of the error
    int line;
};

// Each bad file gets one error on the right line, with a short printable message, and no
// allocation that a declared count could have made large.
TEST(AcReader, RejectsBadInputWithItsLine) {
    const std::string head = "AC3Db\nOBJECT world\n";  // the object's lines start on line 3
    const std::string box = head + "numvert 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nnumsurf 1\nSURF 0x0\n";
    // The start of a MATERIAL line, without a line end, so that each case can finish it with its
    // own fault.
    const std::string material = "MATERIAL \"m\" rgb 1 1 1 amb 0 0 0 emis 0 0 0 ";
    // A file that ends too early is reported on its last line, blank ones included: head alone
    // gives 2, and head with a name and a blank line gives 4. A text that must keep its zero bytes
    // to the end is given with its length, as a plain literal stops at the first zero when made
    // into a string. The UTF-16 literals are split before the 3 because "\0" followed by a digit
    // would be read as one octal escape.
    const BadCase cases[] = {
        {"", "not an AC3D file: the first line must start with 'AC3D'", 1},
        {"OBJECT world\nkids 0\n", "not an AC3D file", 1},
        {"\xFF\xFE"
         "A\0C\0"
         "3\0D\0",
         "UTF-16 text is not supported", 1},
        {std::string("\xFE\xFF\0A\0C", 6), "UTF-16", 1},
        {std::string("A\0C\0"
                     "3\0D\0",
                     8),
         "UTF-16", 1},
        {"AC3D\nOBJECT world\nkids 0\n", "expected a version letter after 'AC3D'", 1},
        {"AC3D1\n", "expected a version letter", 1},
        {"AC3Db\n\n", "no OBJECT in the file", 2},
        {"AC3Db\n" + material + "spec 0 0 shi 1 trans 0\n",
         "expected 3 numbers after 'spec', found 'shi'", 2},
        {"AC3Db\n" + material + "shi 1 trans 0\n",
         "expected 'spec' in the MATERIAL line, found 'shi'", 2},
        {"AC3Db\nMATERIAL \"m rgb 1 1 1\n", "missing closing quote after 'MATERIAL'", 2},
        {"AC3Db\nOBJECT\n", "expected an object type after 'OBJECT'", 2},
        {"AC3Db\nOBJECT box\n", "unknown object type 'box'", 2},
        {head, "file ends inside an object: expected 'kids'", 2},
        {head + "name \"a\"\n\n", "file ends inside an object: expected 'kids'", 4},
        {head + "OBJECT poly\nkids 0\n",
         "expected 'kids' to end the object on line 2, found 'OBJECT'", 3},
        {head + "numvert x\n", "expected a number after 'numvert', found 'x'", 3},
        {head + "numvert\n", "expected a number after 'numvert'", 3},
        {head + "numvert 2.5\n", "expected a whole number after 'numvert', found '2.5'", 3},
        {head + "numvert -3\n", "negative number -3 after 'numvert'", 3},
        {head + "numvert 99999999999\n", "number 99999999999 after 'numvert' is too large", 3},
        {head + "numvert 1" + std::string(5000, '0') + "\n", "after 'numvert' is out of range", 3},
        {head + "numvert 2000000000\n0 0 0\n1 1 1\n2 2 2\n",
         "file ends after 3 of 2000000000 vertices", 6},
        {head + "numvert 1\n", "file ends after 0 of 1 vertex", 3},
        {head + "numvert 2\n0 0 0\nnumsurf 0\n",
         "expected three numbers for vertex 2 of 2, found 'numsurf'", 5},
        {head + "numvert 1\n0 0\n", "expected three numbers for vertex 1 of 1", 4},
        {head + "numvert 1\n0 1e39 0\n", "number '1e39' is out of range", 4},
        {head + "numvert 1\n0 0 0 \n0 0 0\nkids 0\n", "unexpected line of numbers", 5},
        {head + "numvert 1\n0 1.#INFINITY 0\n",
         "expected three numbers for vertex 1 of 1, found '1.#INFINITY'", 4},
        {head + "loc 1 2\n", "expected 3 numbers after 'loc'", 3},
        {head + "crease sharp\n", "expected a number after 'crease', found 'sharp'", 3},
        {head + "name \"abc\n", "missing closing quote after 'name'", 3},
        {head + "texture\n", "expected a quoted string after 'texture'", 3},
        {head + "name \"" + std::string(65537, 'n') + "\"\n",
         "the string after 'name' is longer than 65536 bytes", 3},
        {head + "url " + std::string(65537, 'u') + "\n",
         "the string after 'url' is longer than 65536 bytes", 3},
        {"AC3Db\nMATERIAL " + std::string(65537, 'm') + " rgb 1 1 1\n",
         "the string after 'MATERIAL' is longer than 65536 bytes", 2},
        {head + "data 2000000000\nabc\n", "'data' declares 2000000000 bytes but only 4 follow", 3},
        {head + "numsurf 2000000000\nSURF 0x0\nrefs 0\n",
         "file ends after 1 of 2000000000 surfaces", 5},
        {head + "numsurf 2\nSURF 0x0\nrefs 0\nkids 0\n",
         "expected 'SURF' for surface 2 of 2, found 'kids'", 6},
        {head + "numsurf 0\nSURF 0x0\n", "'SURF' outside a surface", 4},
        {box + "refs 2000000000\n0 0 0\n",
         "file ends after 1 of 2000000000 refs of the surface on line 9", 11},
        {box, "file ends inside the surface on line 9: expected 'refs'", 9},
        {box + "mat 1\nkids 0\n", "expected 'refs' in the surface on line 9, found 'kids'", 11},
        {box + "mat -1\n", "negative number -1 after 'mat'", 10},
        {box + "refs 1\n12 0 0\n", "vertex index 12 is past the object's 4 vertices", 11},
        {box + "refs 1\n-1 0 0\n", "vertex index -1 is negative", 11},
        {box + "refs 1\n99999999999999999999 0 0\n", "vertex index '99999999999999999999' is past",
         11},
        {box + "refs 1\n1.5 0 0\n",
         "expected a vertex index and two texture coordinates for ref 1 of 1, found '1.5'", 11},
        {box + "refs 1\n1 0\n",
         "expected a vertex index and two texture coordinates for ref 1 of 1", 11},
        {head + "numsurf 1\nSURF 16\n",
         "expected hexadecimal flags like '0x10' after 'SURF', found '16'", 4},
        {head + "numsurf 1\nSURF 0xZZ\n", "expected hexadecimal flags", 4},
        {head + "numsurf 1\nSURF 0x123456789\n", "expected hexadecimal flags", 4},
        {head + "kids -1\n", "negative number -1 after 'kids'", 3},
        {head + "kids 2\nOBJECT poly\nkids 0\nOBJECT poly\nnumvert 2\n0 0 0\n",
         "file ends after 1 of 2 vertices", 8},
        {head + "kids 2\nOBJECT poly\nkids 0\nOBJECT poly\nname \"cut\"\n",
         "file ends inside an object: expected 'kids'", 7},
        {head + "kids 2\nOBJECT poly\nloc 0 y 0\nkids 0\nOBJECT poly\nloc x 0 0\nkids 0\n",
         "expected 3 numbers after 'loc', found 'y'", 5},
        {"AC3Db\nMATERIAL \"m\" png 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 1 trans 0\n",
         "expected 'rgb' in the MATERIAL line, found 'png'", 2},
        {"AC3Db\nMATERIAL png 1 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 1 trans 0\n",
         "expected 'rgb' in the MATERIAL line, found '1'", 2},
        {"AC3Db\nMATERIAL \"m\" png 1 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 1 2 trans 0\n",
         "expected 'rgb' in the MATERIAL line, found 'png'", 2},
        {head + "kids 1\n" + material + "\n",
         "expected 'OBJECT' for child 1 of 1 of the object on line 2, found 'MATERIAL'", 4},
        {"AC3Db\r\nOBJECT world\r\n\r\nloc 1 x 3\r\n", "expected 3 numbers after 'loc', found 'x'",
         4},
        {"AC3Db\rOBJECT world\r\rloc 1 x 3\r", "expected 3 numbers after 'loc', found 'x'", 4},
        {"AC3Db\nOBJECT \x1b[2J" + std::string(100000, 'A') + "\n",
         "unknown object type '\\x1b[2JAAAA", 2},
    };
    for (const BadCase &c : cases) {
        for (const bool strict : {false, true}) {  // bad input is bad either way
            SCOPED_TRACE(c.text.substr(0, 200) + (strict ? " (strict)" : ""));
            g_largest_allocation = 0;
            const ac::ReadResult result = ac::read_ac(c.text, {.strict = strict});
            // The bound grows with the text and not with the counts in it. The case with "numvert
            // 2000000000" and three vertices is 56 bytes long, so no single request may pass 1024
            // + 4 * 56 = 1248 bytes, where room for the declared vertices would take gigabytes.
            EXPECT_LE(g_largest_allocation, 1024 + 4 * c.text.size());
            ASSERT_FALSE(result.ok);
            EXPECT_NE(result.error.text.find(c.message), std::string::npos) << result.error.text;
            EXPECT_EQ(result.error.line, c.line) << result.error.text;
            // The last case puts 100000 letters after an unknown object type, so a message that
            // quotes the input has to cut it short.
            EXPECT_LE(result.error.text.size(), 160u);
            // An escape byte from the input has to come out as the text "\x1b". Whether char is
            // signed or not, a byte of 0x80 or more fails one of the two comparisons.
            for (char ch : result.error.text)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << result.error.text;
            // Objects read before the fault must not be handed out as a partial scene.
            EXPECT_TRUE(result.scene.objects.empty());
        }
    }
}

// One text that is read twice: leniently, which must give the warnings and the scene, and under
// strict, which must give the error.
struct QuirkCase {
    const char *name;
    std::string text;
    std::vector<std::pair<int, std::string>> warnings;  // line and text of each, in order
    std::function<void(const ac::Scene &)> expect;      // what the scene holds
    int strict_line;                                    // where --strict refuses it
    std::string strict_error;                           // and with what
};

// What other tools write that is plainly readable: read with one warning each, and refused
// under strict with the error a reader without leniency gives.
TEST(AcReader, ReadsQuirksOfOtherToolsWithAWarning) {
    using namespace std::string_literals;
    const std::string world = "AC3Db\nOBJECT world\n";
    const std::string poly = "OBJECT poly\nkids 0\n";
    // The s suffix makes a std::string where two literals are joined, since + cannot add two
    // character arrays.
    const QuirkCase cases[] = {
        {"a texture's extension where 'rgb' belongs",
         "AC3Db\nMATERIAL \"walls\" png 0.7333 0.6902 0.5098 amb 0.4 0.4 0.4 emis 0 0 0 "
         "spec 0.1 0.1 0.1 shi 5 trans 0\n" +
             "OBJECT world\nkids 0\n"s,
         {{2, "MATERIAL line with 'png' where 'rgb' belongs: its values are read by position"}},
         [](const ac::Scene &scene) {
             // The three numbers after "png" must land in rgb, and "walls" must stay the name.
             // Reading by position needs the usual count of numbers after the word: with two after
             // "png", the bad-input test gets an error even when lenient.
             ASSERT_EQ(scene.materials.size(), 1u);
             const ac::Material &m = scene.materials[0];
             EXPECT_EQ(m.name, "walls");
             EXPECT_EQ(m.rgb[0], 0.7333f);
             EXPECT_EQ(m.rgb[2], 0.5098f);
             EXPECT_EQ(m.ambient[1], 0.4f);
             EXPECT_EQ(m.specular[0], 0.1f);
             EXPECT_EQ(m.shininess, 5.0f);
         },
         2,
         "expected 'rgb' in the MATERIAL line, found 'png'"},
        {"every keyword spelled out, unquoted name",
         "AC3Db\nMATERIAL red RGB 1 0 0 ambient 0.2 0.2 0.2 emissive 0 0 0 specular 1 1 1 "
         "shininess 64 transparency 0.5\n" +
             "OBJECT world\nkids 0\n"s,
         {{2,
           "MATERIAL line with 'RGB' where 'rgb' belongs, and 5 other words out of place: its "
           "values are read by position"}},
         [](const ac::Scene &scene) {
             // The warning names the first word out of place, "RGB", so the case of a keyword
             // matters. The five others are ambient, emissive, specular, shininess and
             // transparency. Six odd words in one line still make one warning, and the unquoted
             // "red" is not counted among them.
             ASSERT_EQ(scene.materials.size(), 1u);
             EXPECT_EQ(scene.materials[0].name, "red");
             EXPECT_EQ(scene.materials[0].rgb[0], 1.0f);
             EXPECT_EQ(scene.materials[0].emissive[2], 0.0f);
             EXPECT_EQ(scene.materials[0].shininess, 64.0f);
             EXPECT_EQ(scene.materials[0].transparency, 0.5f);
         },
         2,
         "expected 'rgb' in the MATERIAL line, found 'RGB'"},
        {"the file ends before the last children",
         world + "kids 3\n" + poly + "OBJECT poly\nname \"last\"\nkids 0\n",
         {{2, "file ends before child 3 of 3 of this object: read with 2 children"}},
         [](const ac::Scene &scene) {
             ASSERT_EQ(scene.objects.size(), 3u);
             EXPECT_EQ(scene.objects[0].children, (std::vector<uint32_t>{1, 2}));
             EXPECT_EQ(scene.objects[2].name, "last");
         },
         8,
         "file ends before child 3 of 3 of the object on line 2"},
        {"children missing at two levels",
         world + "kids 2\nOBJECT group\nkids 4\n" + poly,
         {{2, "file ends before child 2 of 2 of this object: read with 1 child"},
          {4, "file ends before child 2 of 4 of this object: read with 1 child"}},
         [](const ac::Scene &scene) {
             ASSERT_EQ(scene.objects.size(), 3u);
             EXPECT_EQ(scene.objects[0].children, std::vector<uint32_t>{1});
             EXPECT_EQ(scene.objects[1].children, std::vector<uint32_t>{2});
         },
         7,
         "file ends before child 2 of 4 of the object on line 4"},
        {"no child at all",
         world + "kids 1\n",
         {{2, "file ends before child 1 of 1 of this object: read without children"}},
         [](const ac::Scene &scene) {
             // The declared count leaves no trace in the scene: the list of children is empty, not
             // one entry long.
             ASSERT_EQ(scene.objects.size(), 1u);
             EXPECT_TRUE(scene.objects[0].children.empty());
         },
         3,
         "file ends before child 1 of 1 of the object on line 2"},
        {"Windows spellings of infinity and not-a-number, said once",
         "AC3Db\nOBJECT poly\nloc 1.#INF 0 0\nnumvert 1\n-1.#IND00 1.#QNAN0 -1.#INF00\nkids 0\n",
         {{3,
           "'1.#INF' is a Windows spelling of inf: read as such (said for the first such number "
           "only)"}},
         [](const ac::Scene &scene) {
             ASSERT_EQ(scene.objects.size(), 1u);
             EXPECT_EQ(scene.objects[0].loc[0], INFINITY);
             ASSERT_EQ(scene.objects[0].vertices.size(), 1u);
             EXPECT_TRUE(std::isnan(scene.objects[0].vertices[0].x));
             EXPECT_TRUE(std::isnan(scene.objects[0].vertices[0].y));
             EXPECT_EQ(scene.objects[0].vertices[0].z, -INFINITY);
         },
         3,
         "expected 3 numbers after 'loc', found '1.#INF'"},
        {"subdiv, said once",
         world + "kids 3\nOBJECT poly\nsubdiv 0\nkids 0\nOBJECT poly\nsubdiv 3\nkids 0\n"
                 "OBJECT poly\nsubdiv 1\nkids 0\n",
         {{8,
           "'subdiv 3' is not applied: surfaces are converted as stored (said for the first "
           "such object only)"}},
         [](const ac::Scene &scene) {
             ASSERT_EQ(scene.objects.size(), 4u);
             EXPECT_EQ(scene.objects[1].subdiv, 0);
             EXPECT_EQ(scene.objects[2].subdiv, 3);
             EXPECT_EQ(scene.objects[3].subdiv, 1);
         },
         8,
         "'subdiv 3' asks for subdivided surfaces, which are not made"},
    };
    for (const QuirkCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ac::ReadResult result = ac::read_ac(c.text);
        ASSERT_TRUE(result.ok) << result.error.line << ": " << result.error.text;
        ASSERT_EQ(result.warnings.size(), c.warnings.size()) << result.warnings.back().text;
        for (size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_EQ(result.warnings[i].line, c.warnings[i].first);
            EXPECT_EQ(result.warnings[i].text, c.warnings[i].second);
        }
        // A failed ASSERT in here ends the callback alone, so the strict half below still runs.
        c.expect(result.scene);
        const ac::ReadResult strict = ac::read_ac(c.text, {.strict = true});
        EXPECT_FALSE(strict.ok);
        EXPECT_EQ(strict.error.line, c.strict_line);
        // Compared whole, where the bad-input test looks for a part of the message.
        EXPECT_EQ(strict.error.text, c.strict_error);
        EXPECT_TRUE(strict.scene.objects.empty());
    }
}

// Cut off at any byte, a file reads or fails on a line it has.
TEST(AcReader, FailsCleanlyWhenCutOffAnywhere) {
    // With CR LF ends a cut can also fall between the two bytes of one line end.
    for (const std::string &text : {kFullFile, replace_all(kFullFile, "\n", "\r\n")}) {
        for (size_t size = 0; size < text.size(); ++size) {
            const std::string_view prefix(text.data(), size);
            const ac::ReadResult result = ac::read_ac(prefix);
            // Some cuts leave a readable file. One just after "kids 1", for example, lacks a
            // child, which is a warning and not an error when lenient.
            if (result.ok) continue;
            SCOPED_TRACE(std::string(prefix));
            EXPECT_GE(result.error.line, 1);
            // One more than the line feeds in the prefix is the number of the line the cut falls
            // on. For the empty prefix the range is 1 to 1. A CR whose LF was cut off does not
            // raise this bound, so the reader may not report a line after it.
            EXPECT_LE(result.error.line, 1 + std::count(prefix.begin(), prefix.end(), '\n'));
            EXPECT_FALSE(result.error.text.empty());
        }
    }
}

}  // namespace
