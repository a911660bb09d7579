// Drawing the onion skin's ghosts of the current figure with the current OpenGL context.
#pragma once

#include "render/OnionSkin.h"

class TWorld;

// The ghosts, untextured in the onion skin's colour, blended over what is drawn and without
// writing depth, so that the figure drawn afterwards covers them: they stay behind it.
void drawOnionSkin(TWorld& world, const TOnionSkin& onion);
