// tavorin-cli, and tavorin-render (the commands that draw off-screen, which tavorin-cli hands
// over to it): the commands linked into the program, run from the command line.
#include "Cli.h"

int main(int argc, char** argv) {
  return cliMain(argc, argv);
}
