// Round trip of one ping through the session's real reader and writer over pipes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "mcp/protocol/server_session.hpp"

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads one answer line; the answers here are far smaller than a pipe's buffer. On a
// non-blocking descriptor the client spins instead of sleeping.
bool read_line(int fd, std::string& line) {
  line.clear();
  char chunk[4096];
  while (line.empty() || line.back() != '\n') {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EAGAIN) continue;
    if (got <= 0) return false;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

void BM_PingRoundTrip(benchmark::State& state) {
  int to_server[2], to_client[2];
  if (::pipe(to_server) != 0 || ::pipe(to_client) != 0) {
    state.SkipWithError("pipe failed");
    return;
  }
  const kelvo::mcp::ToolRegistry tools;
  std::thread server([&] { (void)kelvo::mcp::serve_session(tools, {to_server[0], to_client[1]}); });
  std::string line;
  write_all(to_server[1],
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
            "\n"
            R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
            "\n");
  if (!read_line(to_client[0], line)) state.SkipWithError("no initialize answer");
  // Argument 1: the client spins on its end, so only the server's own wake-up is measured
  // along with its reading, answering and writing.
  if (state.range(0) == 1) ::fcntl(to_client[0], F_SETFL, O_NONBLOCK);
  constexpr std::string_view ping = R"({"jsonrpc":"2.0","id":42,"method":"ping"})" "\n";
  for (auto _ : state) {
    write_all(to_server[1], ping);
    if (!read_line(to_client[0], line)) {
      state.SkipWithError("no ping answer");
      break;
    }
  }
  ::close(to_server[1]);
  server.join();
  ::close(to_server[0]);
  ::close(to_client[0]);
  ::close(to_client[1]);
}
BENCHMARK(BM_PingRoundTrip)->ArgName("client_spins")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace
