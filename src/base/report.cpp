#include "base/report.h"


template <>
ReportProvider& Provider<ReportProvider>::Null() {
  static NullReports null;
  return null;
}
