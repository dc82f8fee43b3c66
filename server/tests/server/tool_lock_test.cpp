#include <algorithm>
#include <future>
#include <latch>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server_test_support.hpp"

namespace kelvo::test {
namespace {

// insert_delete arguments with `count` items on `sheet`, ranges "1".."count".
Json insert_delete_arguments(std::string_view sheet, int count) {
  Json operations = Json::array();
  for (int i = 1; i <= count; ++i) operations.push_back({{"range", fmt::format("{}", i)}, {"operation", "insert"}});
  return {{"workbook_name", "Book"}, {"sheet_name", sheet}, {"operations", std::move(operations)}};
}

bool held_by_another_thread(std::mutex& lock) {
  return std::async(std::launch::async, [&lock] {
           if (!lock.try_lock()) return true;
           lock.unlock();
           return false;
         }).get();
}

// Two multi-command calls started together from two threads: the commands of one never come
// between those of the other, and the failing call's report is made while it still holds the
// lock, before the other call has sent anything more.
TEST(ToolLock, CallsFromTwoThreadsNeverOverlapAndReportInsideTheLock) {
  constexpr int items = 40;
  auto script = std::make_shared<CommandScript>();
  script->failing_command = fmt::format("insert_delete(null, Book, Failing, {}, insert)", items);
  script->error_text = "last item refused";
  ServerOver server(script);

  bool lock_held_at_report = false;
  std::size_t commands_at_report = 0;
  server.reporter->on_capture = [&] {
    lock_held_at_report = held_by_another_thread(server.server.tool_call_lock());
    std::lock_guard lock(script->mutex);
    commands_at_report = script->commands.size();
  };

  std::latch start(2);
  auto run = [&](std::string_view sheet) {
    start.arrive_and_wait();
    return server.call("insert_delete", insert_delete_arguments(sheet, items));
  };
  auto failing = std::async(std::launch::async, run, "Failing");
  auto succeeding = std::async(std::launch::async, run, "Passing");
  EXPECT_EQ(failing.get(), (ToolAnswer{"last item refused", true}));
  EXPECT_EQ(succeeding.get(), (ToolAnswer{"Insert/delete operation completed", false}));

  const std::vector<std::string> commands = script->taken_commands();
  ASSERT_EQ(commands.size(), 2u * items);
  const auto is_failing = [](const std::string& command) { return command.find("Failing") != std::string::npos; };
  // One call's commands, then the other's.
  EXPECT_TRUE(std::is_partitioned(commands.begin(), commands.end(), is_failing) ||
              std::is_partitioned(commands.rbegin(), commands.rend(), is_failing));
  const auto last_failing = std::find_if(commands.rbegin(), commands.rend(), is_failing);
  EXPECT_EQ(commands_at_report, static_cast<std::size_t>(commands.rend() - last_failing));
  EXPECT_TRUE(lock_held_at_report);
  EXPECT_EQ(server.reporter->taken_events().size(), 1u);
  // Released afterwards.
  EXPECT_FALSE(held_by_another_thread(server.server.tool_call_lock()));
}

}  // namespace
}  // namespace kelvo::test
