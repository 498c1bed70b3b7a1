// The frame that window device contexts draw into. The display
// (platform/gui/display/display.cpp) owns it and makes itself its source
// before main; the drawing code reaches it only through here and so needs
// nothing of the display above it. Without a source there is no frame, and
// window DCs draw nothing.
#pragma once

#include "platform/gui/drawing/gdi.h"

namespace plat {

class FrameSource {
 public:
  // The frame's lock: the threads of this process and, when the frame is
  // the instrument's shared one, its other processes.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The frame; null when no display is open. The caller holds the lock.
  virtual PixelBuffer* FrameUnlocked() = 0;
  // After a drawing operation changed the frame (NotifyFrameChanged).
  virtual void Changed() = 0;
  // After a window DC that drew is released (PublishFrameChanges).
  virtual void Publish() = 0;

 protected:
  ~FrameSource() = default;
};

// Set once, by the display before main; never replaced.
void SetFrameSource(FrameSource* source);

// Called by the drawing code after it changed the frame.
void NotifyFrameChanged();

// Wakes presenters waiting for the shared frame (window DCs do it when they
// are released after drawing).
void PublishFrameChanges();

}  // namespace plat
