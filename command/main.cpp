// tarnwick: exports one clip from the command line.
#include "Console.h"
#include "ExportRun.h"
#include "FrontEnd.h"

#include <string>
#include <vector>

// Widens the arguments, has them read and checked into one OptionSets, then runs the engine on it
// unless an exit status is already settled.
int main(int argc, char** argv) {
  InstallUserLocale();
  std::vector<std::wstring> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(WidenArguments(argv[i]));

  OptionSets sets;
  const FrontEndResult front = ReadAndValidate(sets, args);
  // Tests presence, not value, so a status of 0 also ends here.
  if (front.exitStatus) return *front.exitStatus;
  return RunWithEngine(sets, front.printParameters);
}
