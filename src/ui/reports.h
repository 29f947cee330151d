// The interface's provider of the reports of the layers below it: message
// lines through ShowMessage, failures in the failure colour with the error
// sound, message boxes through the modal boxes. The program's top layer
// installs it at start-up.
#pragma once

#include "base/report.h"

ReportProvider& InterfaceReports();
