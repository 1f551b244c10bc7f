#pragma once

// The program: the checks and switches served before any window, then the
// main window until it ends the process.
class CMelodexApp {
public:
    int Run(int argc, char** argv);
};
