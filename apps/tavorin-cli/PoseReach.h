// The reach form of the pose command.
#pragma once

#include "Cli.h"

int cliRunReach(const TCliArgs& arguments);
