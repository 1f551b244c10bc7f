#pragma once

// The program: the checks and switches served before any window, then the
// main window until it ends the process.
struct CommandLine;
class ProgramLocations;

class CMelodexApp {
public:
    int Run(int argc, char** argv);

private:
    // The search without a window: no display needed.
    int RunSearch(int argc, char** argv, const CommandLine& commandLine,
                  const ProgramLocations& locations);
};
