/*
 * The program entry runs a temporary application object and returns its exit code.
 */
#include "CMelodexApp.h"

int main(int argc, char** argv) {
    return CMelodexApp().Run(argc, argv);
}
