#include "base/report.h"

namespace {

class NullReports final : public ReportProvider {
 public:
  void ShowMessage(const char*, uint32_t) override {}
  void ShowFailure(const char*) override {}
  void ShowMessageBox(ScreenBase*, const char*) override {}
  void ShowMessageBoxJoined(ScreenBase*, const char*, const char*) override {}
};

}  // namespace

template <>
ReportProvider& Provider<ReportProvider>::Null() {
  static NullReports null;
  return null;
}
