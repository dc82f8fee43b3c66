/*
 * Tests how a script reaches files: each run receives a list of paths that is checked and
 * canonicalized before the script starts, and the script can only list and read files on that
 * list. `files.listFiles`, `files.readTextFile` and `files.readJsonFile` are covered for
 * deduplication, path forms, refusals, re-reading, retargeted links, byte-order marks, the mapping
 * of JSON numbers and objects, nesting depth and string size. The fixture writes real files into a
 * fresh temporary folder. Each case compares the run's outcome text, so refusals are checked by
 * their exact `invalid_path:` or `serialization_error:` wording.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <v8.h>

#include "mcp/process_files_with_script/allow_list.hpp"
#include "script_test_support.hpp"
#include "support/temp_folder.hpp"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;
using mcp::process_files_with_script::build_allow_list;
using mcp::process_files_with_script::read_allowlisted_text;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A JavaScript string literal of the text.
std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

// Script runs against files in a fresh temporary folder (its canonical path).
class FileOperationsTest : public ScriptRunnerTest {
 protected:
  // The base fixture's setup must run first.
  void SetUp() override {
    ScriptRunnerTest::SetUp();
    // Paths are built by appending to this string, so they use the canonical folder that
    // allow-list entries resolve to.
    dir_ = folder_.path().string();
  }

  // Writes or truncates a file in the folder and returns its full path; binary mode keeps bytes
  // such as "\r\n" and "\xe9" exactly as given.
  std::string file(const std::string& name, const std::string& contents) {
    const auto path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  kelvo::test::TempFolder folder_;
  std::string dir_;
};

// Five entries name only two files: "./a.txt", the relative path and `a` all resolve to a, and the
// link resolves to b. The list keeps b first because b was named first.
TEST_F(FileOperationsTest, ListsEachFileOnceInOrderOfFirstMention) {
  const auto a = file("a.txt", "A");
  const auto b = file("b.json", "{}");
  const auto relative_a = fs::relative(a, fs::current_path()).string();
  // The relative form has to differ from the absolute path, or the case would not test anything.
  ASSERT_NE(relative_a, a);
  fs::create_symlink(b, dir_ + "/link-to-b");
  EXPECT_EQ(text_of(run("return files.listFiles();",
                        {b, dir_ + "/./a.txt", relative_a, dir_ + "/link-to-b", a})),
            nlohmann::json({b, a}).dump());
  // Each call returns a new array, so pushing onto one does not change the next; with no files
  // passed the list is empty.
  EXPECT_EQ(text_of(run("const l = files.listFiles(); l.push('x'); return files.listFiles();")),
            "[]");
}

// One bad entry refuses the whole run before the script starts, even when a valid file comes
// before it. Directories and FIFOs exist but are not regular files; the other entries fail to
// canonicalize.
TEST_F(FileOperationsTest, AllowListRefusalsBeforeTheScriptStarts) {
  file("a.txt", "A");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  // The explicit length of 12 keeps the NUL and ".evil" in the string, so the path really has a
  // NUL byte inside it.
  const std::string with_nul = dir_ + std::string("/a.txt\0.evil", 12);
  struct Case {
    std::string entry;
    std::string expected;
  };
  const Case cases[] = {
      {dir_, fmt::format("invalid_path: '{}' is not a file", dir_)},
      {dir_ + "/sub/../", fmt::format("invalid_path: failed to canonicalize '{}/sub/../': No "
                                      "such file or directory", dir_)},
      {dir_ + "/missing.txt", fmt::format("invalid_path: failed to canonicalize "
                                          "'{}/missing.txt': No such file or directory", dir_)},
      {dir_ + "/fifo", fmt::format("invalid_path: '{}/fifo' is not a file", dir_)},
      {with_nul, fmt::format("invalid_path: failed to canonicalize '{}': path contains a NUL "
                             "byte", with_nul)},
      {"", "invalid_path: failed to canonicalize '': No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(run("return 1;", {dir_ + "/a.txt", c.entry})), c.expected);
  }
}

// An absolute path, a relative one, and one that goes through "/../" all resolve to the allowed
// file, and its bytes come back unchanged, including "\r\n" and the accented character.
TEST_F(FileOperationsTest, ReadTextFileAcceptsEveryFormOfAnAllowedPath) {
  const auto a = file("a.txt", "line 1\r\nline 2 \u00e9");
  const auto empty = file("empty.txt", "");
  const auto relative_a = fs::relative(a, fs::current_path()).string();
  EXPECT_EQ(text_of(run(fmt::format("return [files.readTextFile({}), files.readTextFile({}), "
                                    "files.readTextFile({})];",
                                    js(a), js(relative_a), js(dir_ + "/../" +
                                                              fs::path(dir_).filename().string() +
                                                              "/a.txt")),
                        {a, empty})),
            nlohmann::json({"line 1\r\nline 2 \u00e9", "line 1\r\nline 2 \u00e9",
                            "line 1\r\nline 2 \u00e9"})
                .dump());
  // An empty file reads as the empty string, not as an error.
  EXPECT_EQ(text_of(run(fmt::format("return files.readTextFile({});", js(empty)), {empty})),
            "\"\"");
}

// Each refusal is checked twice, uncaught and caught. A non-string argument (none, a String
// object, a plain object) is read as the empty path, and a file that is not valid UTF-8 is refused
// while being read.
TEST_F(FileOperationsTest, ReadRefusals) {
  const auto a = file("a.txt", "A");
  const auto other = file("other.txt", "secret");
  const auto latin1 = file("latin1.txt", "caf\xe9");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  const std::vector<std::string> allowed = {a, latin1};
  struct Case {
    std::string call;
    std::string expected;
  };
  const Case cases[] = {
      // Not opened at all: opening the FIFO would block the run.
      {"files.readTextFile(" + js(dir_ + "/fifo") + ")",
       fmt::format("invalid_path: path '{}/fifo' is not in the allowlist", dir_)},
      {"files.readJsonFile(" + js(other) + ")",
       fmt::format("invalid_path: path '{}' is not in the allowlist", other)},
      {"files.readTextFile(" + js(dir_ + "/nope") + ")",
       fmt::format("invalid_path: failed to canonicalize '{}/nope': No such file or directory",
                   dir_)},
      {"files.readTextFile(" + js(a + std::string("\0x", 2)) + ")",
       fmt::format("invalid_path: failed to canonicalize '{}': path contains a NUL byte",
                   a + std::string("\0x", 2))},
      {"files.readTextFile()",
       "invalid_path: failed to canonicalize '': No such file or directory"},
      {"files.readTextFile(new String(" + js(a) + "))",
       "invalid_path: failed to canonicalize '': No such file or directory"},
      {"files.readTextFile({path: " + js(a) + "})",
       "invalid_path: failed to canonicalize '': No such file or directory"},
      {"files.readTextFile(" + js(latin1) + ")",
       fmt::format("invalid_path: failed to read file '{}': stream did not contain valid UTF-8",
                   latin1)},
  };
  // The caught error's message equals the run's failure text, so the "invalid_path:" kind is part
  // of the message itself.
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(run("return " + c.call + ";", allowed)), c.expected) << c.call;
    // The same failure can be caught, and the script goes on.
    EXPECT_EQ(text_of(run("try { " + c.call + "; } catch (e) { return e.message; }", allowed)),
              nlohmann::json(c.expected).dump())
        << c.call;
  }
}

// Each run reads the file again, so a rewrite between runs is seen.
TEST_F(FileOperationsTest, FilesAreReadAfreshAndADeletedFileIsGone) {
  const auto a = file("a.txt", "one");
  EXPECT_EQ(text_of(run(fmt::format("return files.readTextFile({});", js(a)), {a})), "\"one\"");
  file("a.txt", "two");
  EXPECT_EQ(text_of(run(fmt::format("return files.readTextFile({});", js(a)), {a})), "\"two\"");
  // A file deleted after the start fails like any missing path.
  const auto list = build_allow_list({a});
  ASSERT_TRUE(list);
  fs::remove(a);
  EXPECT_EQ(read_allowlisted_text(*list, a).error().text(),
            fmt::format("invalid_path: failed to canonicalize '{}': No such file or directory", a));
}

// The list keeps the link's resolved target, and each read resolves the path again; once the link
// points to secret.txt, it resolves outside the list and is refused, while the original target can
// still be read by its own path.
TEST_F(FileOperationsTest, LinkRetargetedAfterTheStartIsRefused) {
  const auto allowed = file("allowed.txt", "allowed");
  const auto secret = file("secret.txt", "secret");
  const auto link = dir_ + "/link";
  fs::create_symlink(allowed, link);
  auto list = build_allow_list({link});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->files, std::vector<std::string>{allowed});
  EXPECT_EQ(read_allowlisted_text(*list, link).value_or("<error>"), "allowed");
  fs::remove(link);
  fs::create_symlink(secret, link);
  EXPECT_EQ(read_allowlisted_text(*list, link).error().text(),
            fmt::format("invalid_path: path '{}' is not in the allowlist", link));
  EXPECT_EQ(read_allowlisted_text(*list, allowed).value_or("<error>"), "allowed");
}

// The text keeps the byte-order mark as one character: length 3 for the mark plus "{}", and code
// 65279 (U+FEFF). JSON parsing refuses it.
TEST_F(FileOperationsTest, ByteOrderMarkStaysInTextAndIsRefusedInJson) {
  const auto bom = file("bom.json", "\xEF\xBB\xBF{}");
  EXPECT_EQ(text_of(run(fmt::format("const t = files.readTextFile({}); "
                                    "return [t.length, t.charCodeAt(0)];",
                                    js(bom)),
                        {bom})),
            "[3,65279]");
  EXPECT_EQ(text_of(run(fmt::format("return files.readJsonFile({});", js(bom)), {bom})),
            fmt::format("serialization_error: failed to parse JSON in '{}': byte-order mark "
                        "before the value at line 1, column 1",
                        bom));
}

// Integers from 2^53 (9007199254740992) up to 18446744073709551615 become BigInts, while 2^53 - 1
// stays a number. Integers past that upper bound become rounded numbers, and fractions and
// exponents become numbers.
TEST_F(FileOperationsTest, JsonDocumentsBecomeScriptValues) {
  const auto numbers = file("numbers.json",
                            R"({"safe": 9007199254740991, "unsafe": 9007199254740992,
                                "low": -9007199254740992, "top": 18446744073709551615,
                                "beyond": 18446744073709551616, "frac": 1.5, "exp": 1e2})");
  EXPECT_EQ(text_of(run(fmt::format(
                            "const v = files.readJsonFile({}); return Object.keys(v).map("
                            "k => k + ':' + typeof v[k] + ':' + String(v[k]));",
                            js(numbers)),
                        {numbers})),
            nlohmann::json({"safe:number:9007199254740991", "unsafe:bigint:9007199254740992",
                            "low:bigint:-9007199254740992", "top:bigint:18446744073709551615",
                            "beyond:number:18446744073709552000", "frac:number:1.5",
                            "exp:number:100"})
                .dump());

  // A repeated key keeps its first position and its last value (b is 2). Integer-like keys come
  // first in ascending order, as JavaScript orders them. Objects have a null prototype, so
  // toString and hasOwnProperty are absent, and "__proto__" becomes an ordinary own property;
  // arrays keep Array.prototype.
  const auto object = file("object.json",
                           R"({"b": 1, "a": [true, null, "s"], "b": 2, "2": "x", "1": "y",
                               "__proto__": {"p": 1}})");
  EXPECT_EQ(text_of(run(fmt::format(
                            "const v = files.readJsonFile({}); return [Object.keys(v), v.b, "
                            "Object.getPrototypeOf(v) === null, 'toString' in v, "
                            "'hasOwnProperty' in v, Object.getPrototypeOf(v.a) === "
                            "Array.prototype, v.a, v.__proto__.p];",
                            js(object)),
                        {object})),
            R"([["1","2","b","a","__proto__"],2,true,false,false,true,[true,null,"s"],1])");

  // A BigInt read from a file cannot be returned.
  EXPECT_THAT(text_of(run(fmt::format("return files.readJsonFile({}).unsafe;", js(numbers)),
                          {numbers})),
              StartsWith("script_error: TypeError: Do not know how to serialize a BigInt"));
}

// Trailing text, a second value, and an empty file all fail as parse errors with a position; only
// the prefix is compared.
TEST_F(FileOperationsTest, MalformedJsonIsASerializationError) {
  const auto trailing = file("trailing.json", "{} x");
  const auto second = file("second.json", "1 2");
  const auto empty = file("empty.json", "");
  for (const auto& path : {trailing, second, empty}) {
    const auto text = text_of(run(fmt::format("return files.readJsonFile({});", js(path)), {path}));
    EXPECT_THAT(text, StartsWith(fmt::format(
                          "serialization_error: failed to parse JSON in '{}': parse error at line 1, column ",
                          path)));
  }
}

// 1000 levels of nesting read fine, and 1001 levels fail with the same catchable TypeError as
// 200000 levels.
TEST_F(FileOperationsTest, NestingBeyondTheDepthLimitIsACatchableTypeError) {
  const auto nest = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const auto fits = file("fits.json", nest(1000));
  const auto deep = file("deep.json", nest(1001));
  const auto very_deep = file("very_deep.json", nest(200000));
  EXPECT_EQ(text_of(run(fmt::format("let v = files.readJsonFile({}), d = 0; "
                                    "while (Array.isArray(v)) {{ v = v[0]; d++; }} return d;",
                                    js(fits)),
                        {fits})),
            "1000");
  // Both deeper files give the same error, caught inside the script.
  for (const auto& path : {deep, very_deep}) {
    EXPECT_EQ(text_of(run(fmt::format("try {{ files.readJsonFile({}); }} catch (e) {{ "
                                      "return [e.name, e.message]; }}",
                                      js(path)),
                          {path})),
              R"(["TypeError","script value converter: nesting exceeds the depth limit of 1000"])");
  }
}

// A file one byte longer than V8's maximum string length is refused with a catchable TypeError.
TEST_F(FileOperationsTest, TextBeyondTheEngineStringLimitIsRefusedBeforeReading) {
  const auto huge = dir_ + "/huge.txt";
  {
    // The braces close the stream before the file is resized.
    std::ofstream(huge) << "";
  }
  // Sparse: no memory or disk is spent unless the file is actually read.
  fs::resize_file(huge, static_cast<std::uintmax_t>(v8::String::kMaxLength) + 1);
  EXPECT_EQ(text_of(run(fmt::format("try {{ files.readTextFile({}); }} catch (e) {{ "
                                    "return [e.name, e.message]; }}",
                                    js(huge)),
                        {huge})),
            R"(["TypeError","failed to allocate string; buffer exceeds maximum length"])");
}

}  // namespace
}  // namespace kelvo::test
