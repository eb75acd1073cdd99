// The Pictorn module: serves ImageControl.
#include "imaging/imagecontrol.h"

namespace {
const com::ClassInfo kClasses[] = {
    {CLSID_ImageControl, "ImageControl.ImageControl.1", "ImageControl.ImageControl", "ImageControl Class",
     &com::CreateAs<ImageControl>},
};
}  // namespace

TABRELLE_COM_SERVER(kClasses)
