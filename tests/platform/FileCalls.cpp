// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileCalls.h"

#include <sstream>

#include "FileCallsControl.h"

namespace kvtest {
namespace {

// Ties the C switches to object lifetimes: constructors turn a refusal or the log on, destructors
// turn it off.
int code(FileCall call) {
  return call == FileCall::RenameNoReplace ? KV_CALL_RENAME_NOREPLACE : KV_CALL_LINK;
}

}  // namespace

RefusedCall::RefusedCall(FileCall call, int error) : call_(call) {
  kv_calls_refuse(code(call), error);
}

// Clears the refusal rather than restoring an earlier one, so nested objects for the same call
// don't stack.
RefusedCall::~RefusedCall() { kv_calls_refuse(code(call_), 0); }

CallRecord::CallRecord() { kv_calls_record(1); }

CallRecord::~CallRecord() { kv_calls_record(0); }

std::vector<std::string> CallRecord::calls() const {
  // As large as the log's own array, so nothing is cut.
  std::string text(1 << 16, '\0');
  text.resize(kv_calls_recorded(text.data(), text.size()));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kvtest
