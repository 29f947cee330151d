// A report provider that keeps what the layers below the interface report,
// installed for the life of the object.
#pragma once

#include <string>
#include <vector>

#include "base/report.h"
#include "support/installed.h"

namespace testsupport {

class RecordingReports final : public Installed<ReportProvider, NullReports> {
 public:
  void ShowMessage(const char* text, uint32_t) override { messages.emplace_back(text); }
  void ShowFailure(const char* text) override { failures.emplace_back(text); }
  void ShowMessagePair(const char* first, const char* second, uint32_t) override {
    messages.push_back(std::string(first) + " " + second);
  }
  void ShowMessageBox(ScreenBase*, const char* text) override { boxes.emplace_back(text); }
  void ShowMessageBoxJoined(ScreenBase*, const char* first, const char* second) override {
    boxes.push_back(std::string(first) + " " + second);
  }

  std::vector<std::string> messages, failures, boxes;
};

}  // namespace testsupport
