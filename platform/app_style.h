// The application's style: the desktop's own, with the images Qt would load from files on the way
// to the first paint deferred until they are drawn.
#pragma once

class QStyle;

namespace platform {

QStyle* newAppStyle();

}  // namespace platform
