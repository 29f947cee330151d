// A report provider that keeps what the layers below the interface report,
// installed for the life of the object.
#pragma once

#include <string>
#include <vector>

#include "base/report.h"

namespace testsupport {

class RecordingReports final : public ReportProvider {
 public:
  RecordingReports() { Provider<ReportProvider>::Install(this); }
  ~RecordingReports() override { Provider<ReportProvider>::Install(nullptr); }
  RecordingReports(const RecordingReports&) = delete;
  RecordingReports& operator=(const RecordingReports&) = delete;

  void ShowMessage(const char* text, uint32_t) override { messages.emplace_back(text); }
  void ShowFailure(const char* text) override { failures.emplace_back(text); }
  void ShowMessageBox(ScreenBase*, const char* text) override { boxes.emplace_back(text); }
  void ShowMessageBoxJoined(ScreenBase*, const char* first, const char* second) override {
    boxes.push_back(std::string(first) + " " + second);
  }

  std::vector<std::string> messages, failures, boxes;
};

}  // namespace testsupport
