#pragma once
// The editor's native view on X11: a child window of the host's parent window with its own X
// connection (so two open editors never share, or free, each other's X resources). It turns X input
// into pointer and key calls in UI units, presents 32-bit BGRA frames, runs the frame timer and
// watches the connection's descriptor through the host's run loop. Main thread only.

#include "framework/IHostRunLoop.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace dovemarch {

struct ViewPointerMod {
  bool L = false, R = false, S = false, C = false, A = false;
};

// What the view needs from the editor it shows (the graphics context).
class IX11ViewClient {
public:
  virtual ~IX11ViewClient() = default;
  // Device pixels per UI unit.
  virtual float ViewBackingScale() const = 0;
  // A control holds the pointer (a press is in progress).
  virtual bool ViewHasCapture() const = 0;
  virtual void ViewMouseDown(float x, float y, const ViewPointerMod& mod) = 0;
  virtual void ViewMouseUp(float x, float y, const ViewPointerMod& mod) = 0;
  virtual void ViewMouseDrag(float x, float y, float dX, float dY, const ViewPointerMod& mod) = 0;
  virtual void ViewMouseDblClick(float x, float y, const ViewPointerMod& mod) = 0;
  virtual void ViewMouseOver(float x, float y, const ViewPointerMod& mod) = 0;
  virtual void ViewMouseOut() = 0;
  // The pointer came back into the view after ViewMouseOut.
  virtual void ViewMouseEnter(float x, float y) = 0;
  // Whether a press at (x, y), just handled, should take the keyboard focus from the host's window.
  // Without it keys still arrive while the pointer is over the view and the host's window has the
  // focus, and the ones the editor does not handle go back to that window.
  virtual bool ViewWantsKeyFocus(float x, float y) = 0;
  virtual void ViewMouseWheel(float x, float y, const ViewPointerMod& mod, float delta) = 0;
  // Returns whether the editor handled the key; unhandled keys go back to the host's window.
  virtual bool ViewKey(bool isUp, int vk, const char* utf8, bool S, bool C, bool A, float x, float y) = 0;
  // One frame-timer tick in a callback that began at `since`: draw what is dirty and Present it.
  // Also the next step of a frame drawn in steps (see ViewFramePending).
  virtual void ViewFrame(std::chrono::steady_clock::time_point since) = 0;
  // A frame is drawn in steps and not finished: its next step comes before any input is handled,
  // so that the presented frame shows one state throughout.
  virtual bool ViewFramePending() const { return false; }
  // The window needs its pixels again (exposed); Present the current image.
  virtual void ViewExposed() = 0;
  // The host destroyed the parent window; the view is unusable. Called last in an event pass, so the
  // client may delete the view from inside this call.
  virtual void ViewClosedByHost() = 0;
};

// A rectangle of device pixels; right and bottom are exclusive.
struct ViewPixelRect {
  int l = 0, t = 0, r = 0, b = 0;
  bool Empty() const { return r <= l || b <= t; }
};

// What the view has sent to the X server so far.
struct ViewPresentStats {
  uint64_t presents = 0;    // presentations that sent something
  uint64_t rects = 0;       // rectangles put
  uint64_t pixels = 0;      // pixels put
  uint64_t sharedPuts = 0;  // rectangles put through shared memory
  uint64_t deferred = 0;    // presentations held back until the server had read the previous one
};

// Pointer shapes, numbered as the editor's cursor values.
enum class EViewCursor : int { Arrow = 0, ResizeNWSE = 5, Hand = 11 };

class X11View {
public:
  // Null when the display cannot be opened, the parent is not a window on it, or the host cannot
  // run the timer or watch the connection.
  static std::unique_ptr<X11View> Create(unsigned long parent, int pixelWidth, int pixelHeight, int fps,
                                         IX11ViewClient& client, IHostRunLoop& loop);
  ~X11View();
  X11View(const X11View&) = delete;
  X11View& operator=(const X11View&) = delete;

  unsigned long WindowId() const { return mWindow; }
  unsigned long Parent() const { return mParent; }
  int PixelWidth() const { return mWidth; }
  int PixelHeight() const { return mHeight; }

  // Copies a frame of premultiplied 32-bit BGRA pixels (cairo ARGB32) to the window.
  void Present(const uint8_t* pixels, int width, int height, int stride);
  // Copies only the given rectangles of the frame (plus what the server asked to have repainted
  // since the last presentation). Shared memory (MIT-SHM) when the server offers it and
  // PLIMVEX_X11_NO_SHM is not set; plain image requests of the rectangles otherwise.
  void Present(const uint8_t* pixels, int width, int height, int stride, const ViewPixelRect* rects, int count);
  bool UsesSharedMemory() const { return mShm != nullptr; }
  // Whether work may be cut into steps: the host runs a descriptor's callback as soon as it is
  // readable (not only at its next idle tick).
  bool TakesSteps() const { return mWakeFd >= 0; }
  // Has the client's next frame step run at the host loop's next turn.
  void Wake();
  const ViewPresentStats& PresentStats() const { return mStats; }
  void Resize(int pixelWidth, int pixelHeight);
  // Shows the shape (any value: unknown ones give the arrow).
  void SetCursor(int cursor);
  void HideCursor(bool hide, bool lock);
  bool CursorHidden() const { return mCursorHidden; }
  // Pointer position in UI units relative to the view.
  void GetMouseLocation(float& x, float& y);
  // Reads and handles every queued X event (also run by the descriptor watch and each frame).
  // Returns false when the host destroyed the window: the client has been told and may have deleted
  // this view, so the caller must not touch it any more.
  bool Pump();

  // Opens a web address or an existing file with the desktop's handler (xdg-open).
  static bool OpenURL(const std::string& url);

private:
  X11View(IX11ViewClient& client, IHostRunLoop& loop);
  bool Init(unsigned long parent, int w, int h, int fps);
  bool Handle(void* xevent); // returns false once the window is gone
  ViewPointerMod ModFromState(unsigned state, int button) const;
  void PointerPosition(int px, int py, float& x, float& y) const;
  void SendKeyToParent(void* xevent);
  // Whether the next event already read is a move of this view with the same buttons and keys.
  bool MotionFollows(unsigned state) const;
  void AddDamage(const ViewPixelRect& r);
  bool EnsureShm(int width, int height);
  // 32-bit pixels in the order cairo writes them: the image can be sent as it is.
  bool DirectVisual() const;
  void ReleaseShm();
  void PutRects(const uint8_t* pixels, int width, int height, int stride);

  IX11ViewClient& mClient;
  IHostRunLoop& mLoop;
  _XDisplay* mDisplay = nullptr;
  unsigned long mParent = 0;
  unsigned long mWindow = 0;
  void* mGC = nullptr;
  void* mVisual = nullptr;
  int mDepth = 0;
  int mWidth = 0, mHeight = 0;
  uint32_t mTimerId = 0;
  bool mTimerRunning = false;
  bool mFdWatched = false;
  bool mWindowGone = false;
  bool mInPump = false;

  // Presentation. Damage is what must still reach the window: exposed areas, and rectangles held
  // back while the server still reads the shared image. It is presented at the end of an event pass.
  struct Shm;
  std::unique_ptr<Shm> mShm;
  bool mShmAllowed = false;
  int mShmCompletion = -1;  // event type of XShmCompletionEvent
  int mWakeFd = -1;
  int mShmBusyPresents = 0; // presentations since the last shared put that has not completed
  bool mShmBusy = false;
  std::vector<ViewPixelRect> mDamage;
  std::vector<ViewPixelRect> mPutRects;
  std::vector<uint32_t> mConverted;
  bool mRepaintDamage = false;
  ViewPresentStats mStats;

  // Pointer state.
  float mPrevX = 0.f, mPrevY = 0.f;
  bool mLeftDuringPress = false;
  bool mOutReported = false; // the client heard the pointer leave and not yet come back
  int mLastButton = 0;
  unsigned long mLastPressTime = 0;
  int mLastPressX = -1000, mLastPressY = -1000;
  int mClickCount = 0;

  // Cursor state.
  int mCursor = 0;
  unsigned long mXCursor = 0;
  unsigned long mInvisibleCursor = 0;
  bool mCursorHidden = false;
  bool mCursorLocked = false;
  int mLockRootX = 0, mLockRootY = 0;
  float mLockX = 0.f, mLockY = 0.f;
  // Where the server had the pointer for the last locked motion event (root pixels), and the request
  // serial of the warp back to the lock point while the server may not have handled it yet.
  int mRefRootX = 0, mRefRootY = 0;
  unsigned long mWarpSerial = 0;
  bool mWarpPending = false;
  // Where the pointer event being handled happened (a lock taken while handling it holds there, not
  // wherever the pointer has moved on to since).
  bool mInPointerEvent = false;
  int mEventRootX = 0, mEventRootY = 0;
  float mEventX = 0.f, mEventY = 0.f;
};

} // namespace dovemarch
