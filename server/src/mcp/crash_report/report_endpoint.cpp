#include "mcp/crash_report/report_endpoint.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace kelvo::mcp::crash_report {

namespace {

// Empty text fails, so an empty key or project is refused here. Each char goes through unsigned
// char because the <cctype> tests are undefined for negative values other than EOF.
bool all_of(std::string_view text, int (*test)(int)) {
  return !text.empty() && std::ranges::all_of(text, [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

Outcome<ReportEndpoint> parse_report_endpoint(std::string_view text) {
  const auto refuse = [text](std::string_view why) {
    return Failure(fmt::format("Invalid crash-report endpoint '{}': {}", text, why));
  };
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return refuse("no scheme");
  const std::string_view scheme = text.substr(0, scheme_end);
  if (scheme != "https" && scheme != "http") return refuse("the scheme must be https or http");
  std::string_view rest = text.substr(scheme_end + 3);
  const std::size_t at = rest.find('@');
  if (at == std::string_view::npos) return refuse("no public key");
  const std::string_view key = rest.substr(0, at);
  if (key.size() != 32 || !all_of(key, &isxdigit)) return refuse("the public key must be 32 hexadecimal characters");
  rest.remove_prefix(at + 1);
  // The last '/' is used, so the port and any prefix stay with the host and only the final segment
  // is the project: "host/a/b/7" gives host "host/a/b" and project "7".
  const std::size_t last_slash = rest.rfind('/');
  if (last_slash == std::string_view::npos) return refuse("no project");
  const std::string_view host = rest.substr(0, last_slash);
  const std::string_view project = rest.substr(last_slash + 1);
  // The '/' test refuses forms like "K@//7", whose host would be "/". Refusing '?', '#' and '@'
  // keeps a query, fragment or second '@' out of the host copied into the URL.
  if (host.empty() || host.front() == '/' || host.find_first_of("?#@") != std::string_view::npos) {
    return refuse("no host");
  }
  if (!all_of(project, &isdigit)) return refuse("the project must be a number");
  return ReportEndpoint{
      .text = std::string(text),
      .public_key = std::string(key),
      .envelope_url = fmt::format("{}://{}/api/{}/envelope/", scheme, host, project),
  };
}

}  // namespace kelvo::mcp::crash_report
