#pragma once

// Where failure reports go: the endpoint text names the scheme, the project's public key
// (32 hexadecimal characters), the host and the project, as
// "https://{public_key}@{host}[:port][/prefix]/{project}".

#include <string>
#include <string_view>

#include "lib/outcome.hpp"

namespace kelvo::mcp::crash_report {

struct ReportEndpoint {
  std::string text;          // as given; every envelope's header repeats it
  std::string public_key;
  std::string envelope_url;  // "{scheme}://{host}[:port][/prefix]/api/{project}/envelope/"
  friend bool operator==(const ReportEndpoint&, const ReportEndpoint&) = default;
};

Outcome<ReportEndpoint> parse_report_endpoint(std::string_view text);

}  // namespace kelvo::mcp::crash_report
