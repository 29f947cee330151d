#include "base/report.h"

#include "base/debuglog.h"


template <>
ReportProvider& Provider<ReportProvider>::Null() {
  static NullReports null;
  return null;
}

std::string ReadFailureText(const char* reason, const std::string& path, const char* detail) {
  std::string line = reason && *reason ? std::string(reason) + " " + path : path;
  if (detail && *detail) line += std::string(" (") + detail + ")";
  return line;
}

void ReportReadFailure(const char* reason, const std::string& path, const char* detail, bool onScreen) {
  const std::string line = ReadFailureText(reason, path, detail);
  DebugLog(line.c_str());
  if (onScreen) Reports().ShowFailure(line.c_str());
}
