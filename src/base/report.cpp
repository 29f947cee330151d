/*
 * Joins reason, path and detail into one line for a file that failed to read, then logs it and
 * optionally shows it.
 */
#include "base/report.h"

#include "base/debuglog.h"


template <>
ReportProvider& Provider<ReportProvider>::Null() {
  // Built on the first call, so a report made during static initialisation still finds a live
  // object.
  static NullReports null;
  return null;
}

std::string ReadFailureText(const char* reason, const std::string& path, const char* detail) {
  std::string line = reason && *reason ? std::string(reason) + " " + path : path;
  if (detail && *detail) line += std::string(" (") + detail + ")";
  return line;
}

void LogReadFailure(const char* reason, const std::string& path, const char* detail) {
  if (gLogEnabled == 1) DebugLog(ReadFailureText(reason, path, detail).c_str());
}

void ReportReadFailure(const char* reason, const std::string& path, const char* detail, bool onScreen) {
  LogReadFailure(reason, path, detail);
  if (onScreen) Reports().ShowFailure(ReadFailureText(reason, path, detail).c_str());
}
