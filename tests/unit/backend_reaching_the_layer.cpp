// Compiled as a backend's code is: it must not build, as a backend that reaches past the
// seam into the layer is not to exist.
#include "toolkit/form.h"
