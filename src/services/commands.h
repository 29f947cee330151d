// The program's own commands as the layers below its top reach them: a line
// run as a text command (the message line's text entry, a function key's
// text, a script, a line handed over from outside), a key pressed
// as if on the keyboard (controller buttons assigned to function keys), and
// the host start of the command line's `host` option. The program's top
// layer installs the real ones at start-up; the null object does nothing
// (and starts no host).
#pragma once

#include <cstdint>

#include "base/provider.h"

struct ScreenBase;

// Where a line that is run comes from; every way a line is run takes it.
// kOwn: the user's own lines (typed lines, the user's scripts and car
// scripts, function-key texts). kOutside: lines of peers, hosts, the master
// server and remote-control programs; they never start a program nor name
// the log file, and everything they set off keeps the mark.
enum class LineOrigin : uint8_t { kOwn, kOutside };

class CommandProvider {
 public:
  virtual ~CommandProvider() = default;
  // A line to run as a text command, or chat.
  virtual void RunLine(const char* line, LineOrigin origin) = 0;
  // The key-down and key-up of a virtual key with these modifiers.
  virtual void SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey) = 0;
  // Runs the script file of that name (nothing when it cannot be opened).
  virtual void RunScript(const char* /*name*/, LineOrigin /*origin*/) {}

  // The host start of start mode 2: the network started as host (listening
  // on "Game IP " and "Game Port "), multiplayer on. False when the network
  // could not start (its messages, over `screen`, said why).
  virtual bool StartHost(ScreenBase* /*screen*/) { return false; }
  // One frame of the started host outside a race: the network's frame (the
  // door, the guests' streams, the flush) and the session steps that are due.
  virtual void HostFrame() {}
  // Multiplayer off and the network shut down, both ports freed.
  virtual void StopHost() {}
  // The host's or guest's status file rewritten after a change of the
  // session or its connections.
  virtual void WriteStatusFile() {}
};

// The null object, for providers and test fakes that build on it.
class NullCommands : public CommandProvider {
 public:
  void RunLine(const char*, LineOrigin) override {}
  void SimulateKeyPress(int, int, int, int) override {}
};

template <>
CommandProvider& Provider<CommandProvider>::Null();
inline CommandProvider& Commands() { return Provider<CommandProvider>::Get(); }
