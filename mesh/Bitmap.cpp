#include "mesh/Bitmap.h"
