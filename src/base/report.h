// What the layers below the interface tell the user: message lines and
// message boxes. The foundation, the graphics layer and the simulation report
// through here and never call the interface framework themselves; the
// program's top layer installs the interface's provider at start-up. The null
// object shows nothing.
#pragma once

#include <cstdint>
#include <string>

#include "base/provider.h"

struct ScreenBase;  // the interface framework's screen record

class ReportProvider {
 public:
  virtual ~ReportProvider() = default;
  // A message line in a colour word (red in the low byte).
  virtual void ShowMessage(const char* text, uint32_t colour) = 0;
  // A message line in the interface's failure colour, with the error sound.
  virtual void ShowFailure(const char* text) = 0;
  // Two texts joined by a blank in one message line.
  virtual void ShowMessagePair(const char* first, const char* second, uint32_t colour) = 0;
  // A system message line.
  virtual void ShowMessageSystem(const char* text) = 0;
  // A message box over the screen; nothing without a screen.
  virtual void ShowMessageBox(ScreenBase* screen, const char* text) = 0;
  // The same with the two texts one after the other.
  virtual void ShowMessageBoxJoined(ScreenBase* screen, const char* first, const char* second) = 0;
};

// The null object, for providers and test fakes that build on it.
class NullReports : public ReportProvider {
 public:
  void ShowMessage(const char*, uint32_t) override {}
  void ShowFailure(const char*) override {}
  void ShowMessagePair(const char*, const char*, uint32_t) override {}
  void ShowMessageSystem(const char*) override {}
  void ShowMessageBox(ScreenBase*, const char*) override {}
  void ShowMessageBoxJoined(ScreenBase*, const char*, const char*) override {}
};

template <>
ReportProvider& Provider<ReportProvider>::Null();
inline ReportProvider& Reports() { return Provider<ReportProvider>::Get(); }

// A file that could not be read, as one line naming the file and the reason:
// "<reason> <path>" (the reason a text such as "File is corrupted :"), with
// the reader's own detail in brackets after it when there is one.
std::string ReadFailureText(const char* reason, const std::string& path, const char* detail = nullptr);
// The line of ReadFailureText into deb.log once the program keeps its log
// (from DeleteDebugLog on, so that tools and fuzz targets that read files
// write none).
void LogReadFailure(const char* reason, const std::string& path, const char* detail = nullptr);
// LogReadFailure and, where the user asked for the file (onScreen), the same
// line as a failure line on screen.
void ReportReadFailure(const char* reason, const std::string& path, const char* detail, bool onScreen);
