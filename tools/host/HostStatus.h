#pragma once
// Result of one step of plimvex-host: success, or an exit code with the one line the user sees.
#include <string>
#include <utility>

namespace plimvexhost {

// Exit codes of plimvex-host (also listed in the README).
enum ExitCode : int
{
   kExitOk = 0,
   kExitFailure = 1,      // processing failed inside the plug-in, or an unexpected fault
   kExitUsage = 2,        // bad command line
   kExitBadInput = 3,     // missing or unreadable input file, unsupported audio, malformed JSON
   kExitModule = 4,       // the module cannot be loaded or the plug-in cannot be created
   kExitStateRefused = 5, // the plug-in refused a state
   kExitWrite = 6,        // an output file could not be written
   kExitNoDisplay = 7,    // play needs an X display
};

class Status
{
public:
   Status() = default;
   static Status Ok() { return {}; }
   static Status Fail(int code, std::string message) { return Status(code, std::move(message)); }

   bool ok() const { return mCode == kExitOk; }
   explicit operator bool() const { return ok(); }
   int code() const { return mCode; }
   const std::string& message() const { return mMessage; }

private:
   Status(int code, std::string message)
      : mCode(code)
      , mMessage(std::move(message))
   {
   }
   int mCode = kExitOk;
   std::string mMessage;
};

} // namespace plimvexhost
