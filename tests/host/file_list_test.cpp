// The compact file list: what the page script expands must be the records
// exactly, whatever their shape.
#include "bridge/file_list.h"

#include "bridge/command_call.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace qm::bridge {
namespace {

using Record = FileListWriter::Record;
using json = nlohmann::ordered_json;

json object_of(const Record& r) {
    return {{"name", std::string(r.name)}, {"path", std::string(r.path)}, {"relative_path", std::string(r.relative_path)},
            {"size", r.size}, {"modified", r.modified}};
}

json written(const std::vector<Record>& records) {
    std::string text;
    FileListWriter writer(text);
    for (const auto& r : records) writer.add(r);
    writer.finish();
    return json::parse(text);
}

std::size_t whole_objects(const json& files) {
    std::size_t n = 0;
    for (const auto& row : files["rows"]) n += row.is_object();
    return n;
}

struct ListCase {
    std::string label;
    std::vector<Record> records;
    std::size_t whole_objects;  // records that do not fit a row
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

class FileListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(FileListTest, ExpandsToTheRecords) {
    const auto& c = GetParam();
    const json files = written(c.records);
    json expected = json::array();
    for (const auto& r : c.records) expected.push_back(object_of(r));
    EXPECT_EQ(expand_file_list(files).dump(), expected.dump());
    EXPECT_EQ(whole_objects(files), c.whole_objects);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(Bridge, FileListTest, ::testing::Values(
    ListCase{"empty", {}, 0},
    ListCase{"rows share folders",
             {{"b.qm3d", "/m/s/b.qm3d", "s/b.qm3d", 1, 2}, {"a.qm3d", "/m/a.qm3d", "a.qm3d", 0, 0},
              {"c.QM3D", "/m/s/c.QM3D", "s/c.QM3D", kMax, kMax}, {"d.qm3d", "/m/t/u/d.qm3d", "t/u/d.qm3d", 3, 4}},
             0},
    ListCase{"root ending in a slash", {{"a.qm3d", "/a.qm3d", "a.qm3d", 1, 1}, {"b.qm3d", "/x/b.qm3d", "x/b.qm3d", 1, 1}}, 0},
    ListCase{"texts JSON escapes and beyond ASCII",
             {{"\"q\"\\.qm3d", "/m\t/Ω \x01/\"q\"\\.qm3d", "Ω \x01/\"q\"\\.qm3d", 5, 6},
              {"\xF0\x9F\x98\x80.qm3d", "/m\t/\xF0\x9F\x98\x80.qm3d", "\xF0\x9F\x98\x80.qm3d", 7, 8}},
             0},
    // Names that were not UTF-8 stand in as model.qm3d; lossy paths need not share the prefix.
    ListCase{"name that is not the last part",
             {{"model.qm3d", "/m/s/\xEF\xBF\xBD.qm3d", "s/\xEF\xBF\xBD.qm3d", 1, 1}, {"a.qm3d", "/m/s/a.qm3d", "s/a.qm3d", 1, 1}},
             1},
    ListCase{"path that does not end in the relative path",
             {{"a.qm3d", "/m\xEF\xBF\xBD/a.qm3d", "b/a.qm3d", 1, 1}, {"c.qm3d", "/m/c.qm3d", "c.qm3d", 1, 1}},
             1},
    ListCase{"another prefix than the first record's",
             {{"a.qm3d", "/m/a.qm3d", "a.qm3d", 1, 1}, {"b.qm3d", "/n/b.qm3d", "b.qm3d", 1, 1}}, 1},
    ListCase{"name ending a longer last part", {{"a.qm3d", "/m/xa.qm3d", "xa.qm3d", 1, 1}}, 1}));

TEST(FileList, AnswerValueIsTheExpandedArray) {
    const Record record{"a.qm3d", "/m/s/a.qm3d", "s/a.qm3d", 2, 3};
    const Answer answer = Answer::resolved_file_list(0, [&](std::string& out) {
        FileListWriter writer(out);
        writer.add(record);
        writer.finish();
    });
    EXPECT_TRUE(answer.ok());
    EXPECT_TRUE(answer.payload().starts_with(R"({"ok":true,"files":{"rows":["a.qm3d",0,2,3])")) << answer.payload();
    EXPECT_TRUE(answer.payload().ends_with(R"(,"error":null})")) << answer.payload();
    EXPECT_EQ(answer.value().dump(), json::array({object_of(record)}).dump());
}

}  // namespace
}  // namespace qm::bridge
