#pragma once

// The wire form of one failure report: an envelope of three lines (envelope header, item
// header, event). The event holds the message, its level, tags and extras, and nothing about
// the machine or the user.

#include <chrono>
#include <string>
#include <string_view>

#include "mcp/crash_report/failure_report.hpp"

namespace kelvo::mcp::crash_report {

// 32 lowercase hexadecimal characters, random.
std::string new_event_id();

// "2024-05-06T07:08:09.123Z"
std::string timestamp_text(std::chrono::system_clock::time_point time);

std::string render_envelope(const CrashEvent& event, std::string_view endpoint_text, std::string_view event_id,
                            std::chrono::system_clock::time_point time);

}  // namespace kelvo::mcp::crash_report
