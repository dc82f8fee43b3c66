/*
 * Builds the text of one failure report: a random event id, a UTC timestamp, and the three-line
 * envelope that carries the event.
 */
#include "mcp/crash_report/envelope.hpp"

#include <ctime>
#include <random>

#include <fmt/format.h>

#include "lib/json/compact_writer.hpp"

namespace kelvo::mcp::crash_report {

std::string new_event_id() {
  // There is one generator per thread, seeded once from random_device, so callers on different
  // threads need no lock. Two 64-bit draws, each padded to 16 hex digits, make the 32 characters.
  thread_local std::mt19937_64 bits{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", bits(), bits());
}

std::string timestamp_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // The milliseconds since the epoch give both the whole seconds for gmtime_r and the fraction;
  // for example, 1,500 ms yields 1970-01-01T00:00:01.500Z.
  const auto since_epoch = duration_cast<milliseconds>(time.time_since_epoch());
  const std::time_t seconds = duration_cast<std::chrono::seconds>(since_epoch).count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, since_epoch.count() % 1000);
}

std::string render_envelope(const CrashEvent& event, std::string_view endpoint_text, std::string_view event_id,
                            std::chrono::system_clock::time_point time) {
  const std::string when = timestamp_text(time);
  Json tags = Json::object();
  for (const auto& [key, value] : event.tags) tags[key] = value;
  // The payload is rendered first because the item header needs its length in bytes. The same time
  // text serves as its timestamp and as the envelope's sent_at.
  const std::string payload = json::to_compact(Json{
      {"event_id", event_id},
      {"timestamp", when},
      {"platform", "native"},
      {"level", "error"},
      {"message", {{"formatted", event.message}}},
      {"tags", std::move(tags)},
      {"extra", event.extras},
  });
  std::string envelope = json::to_compact(Json{{"event_id", event_id}, {"dsn", endpoint_text}, {"sent_at", when}});
  envelope += '\n';
  envelope += json::to_compact(Json{{"type", "event"}, {"length", payload.size()}});
  envelope += '\n';
  envelope += payload;
  envelope += '\n';
  return envelope;
}

}  // namespace kelvo::mcp::crash_report
