// MATERIAL lines. Some tools write another word where a keyword belongs (a texture file's
// extension in place of `rgb`, say) with every value where it should be. A line whose fields have
// exactly the usual shape, six words each followed by its count of numbers, is read by position
// whatever its words; any other line must carry the keywords.
#include "headless/ac/ac_material.h"

#include <iterator>
#include <string>

namespace ac {
namespace {

struct Group {
    std::string_view keyword;
    int values;
};

constexpr Group kGroups[] = {{"rgb", 3},  {"amb", 3}, {"emis", 3},
                             {"spec", 3}, {"shi", 1}, {"trans", 1}};

// Whether the fields start with a word and its numbers for each group, whatever the words.
bool has_usual_shape(Fields fields) {
    for (const Group &group : kGroups) {
        const std::string_view word = fields.next();
        if (word.empty() || text::is_number(word)) return false;
        for (int i = 0; i < group.values; ++i) {
            if (!text::is_number(fields.next())) return false;
        }
    }
    return true;
}

// True when the line has the usual shape but other words in keyword places; then says so once,
// naming the first such word, or when strict fails as a misplaced keyword does.
bool read_by_position(Scanner &scanner, Fields fields) {
    if (!has_usual_shape(fields)) return false;
    std::string_view first_word, first_keyword;
    int others = 0;
    for (const Group &group : kGroups) {
        const std::string_view word = fields.next();
        for (int i = 0; i < group.values; ++i) fields.next();
        if (word == group.keyword) continue;
        if (first_word.empty()) {
            first_word = word;
            first_keyword = group.keyword;
        } else {
            ++others;
        }
    }
    if (first_word.empty()) return false;
    std::string warning =
        "MATERIAL line with " + quote(first_word) + " where " + quote(first_keyword) + " belongs";
    if (others > 0) {
        warning += ", and " + text::counted(others, "other word", "other words") + " out of place";
    }
    scanner.quirk(warning + ": its values are read by position",
                  "expected " + quote(first_keyword) + " in the MATERIAL line" + found(first_word));
    return true;
}

}  // namespace

Material read_material(Scanner &scanner, Fields &fields) {
    Material material{};
    if (fields.at_quote()) {
        material.name = scanner.string_value(fields, "MATERIAL");
    } else {
        Fields ahead = fields;  // an old file's unquoted name, or no name at all
        const std::string_view name = ahead.next();
        if (!name.empty() && name != "rgb") {
            material.name = scanner.short_string(name, "MATERIAL");
            fields = ahead;
        }
    }
    const bool by_position = read_by_position(scanner, fields);
    float *const values[] = {material.rgb,      material.ambient,    material.emissive,
                             material.specular, &material.shininess, &material.transparency};
    for (size_t g = 0; g < std::size(kGroups); ++g) {
        const std::string_view word = fields.next();
        if (!by_position && word != kGroups[g].keyword) {
            scanner.fail("expected " + quote(kGroups[g].keyword) + " in the MATERIAL line" +
                         found(word));
        }
        scanner.numbers_after(fields, kGroups[g].keyword, values[g], kGroups[g].values);
    }
    scanner.end_line(fields, "MATERIAL");
    return material;
}

}  // namespace ac
